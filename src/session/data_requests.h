#pragma once

#include "platform/web_fetch.h"

#include <QObject>
#include <QString>
#include <QUrl>

struct QuibContext;
class SettingsStore;

// The data-service base address: the "ServiceBase" setting, else the build's default.
QString serviceBase(SettingsStore &settings);

// The requests to the data service: the data sets of a panel kind, the data check, the
// transfer states in the status bar, and the banner with its link.
class DataRequests : public QObject
{
    Q_OBJECT
public:
    explicit DataRequests(QuibContext &ctx, QObject *parent = nullptr);

    void RequestDataSets(const QString &kindCode);
    bool DataLooksValid();
    void ShowBanner();
    void onTransferState(int state);

    // Base + "/get1.php?what=WORD&ver=VERSION&pwd=NUMBER", the values percent-encoded.
    QUrl requestUrl(const QString &word) const;
    QUrl bannerUrl() const;

    // Ends a running fetch at once and makes every later one fail at once.
    void cancelAll() { m_fetch.cancelAll(); }

    WebFetch &fetch() { return m_fetch; }

private:
    QuibContext &m_ctx;
    WebFetch m_fetch;
};
