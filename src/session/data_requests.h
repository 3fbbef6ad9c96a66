#pragma once

// Original names (RequestDataSets, DataLooksValid, ShowBanner): the code does what the original
// program's did, so it keeps them; our own helpers are in Qt style (CONTRIBUTING, "Two kinds of
// names").

#include "core/data_sets.h"
#include "core/program_state.h"
#include "core/quib_context.h"
#include "session/web_fetch.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

class IBannerView;
class IDebugTexts;
class SettingsStore;
class StatusPanel;

// What the requests use: the panel number and version they send, the boxes they fill, the
// "stat" panel with Timer2, the setting "ServiceBase", the banner, and from the program-wide
// state the debug mode (for local data) and the banner's file and link.
struct RequestContext
{
    explicit RequestContext(const QuibContext &ctx, QString number = {})
        : panelNumber(std::move(number)), version(ctx.state.gstrVersion), state(ctx.state), dbg(ctx.dbg),
          status(ctx.status), settings(ctx.settings), banner(ctx.banner)
    {
    }
    QString panelNumber;
    QString version;
    ProgramState &state;
    IDebugTexts &dbg;
    StatusPanel &status;
    SettingsStore &settings;
    IBannerView &banner;
};

// The data-service base address: the "ServiceBase" setting, else the build's default.
QString serviceBase(SettingsStore &settings);

// True when the texts hold data: "VENEZIA" in the Lotto text or "CONCORSO" in the
// Superenalotto text, both upper-cased.
bool DataLooksValid(const DataTexts &texts);

// The requests to the data service: the data sets of a panel kind, the data check, the
// transfer states in the status bar, and the banner with its link.
class DataRequests : public QObject
{
    Q_OBJECT
public:
    explicit DataRequests(const RequestContext &ctx, QObject *parent = nullptr);
    explicit DataRequests(const QuibContext &ctx, QObject *parent = nullptr)
        : DataRequests(RequestContext(ctx), parent)
    {
    }

    // Takes the debug window's texts as the session's own, then replaces those the kind needs
    // by downloads (unless local data are in use); the window shows what was taken.
    void RequestDataSets(const QString &kindCode);
    // The number the requests send from now on: the panel the session found.
    void setPanelNumber(const QString &number) { m_ctx.panelNumber = number; }
    // Whether RequestDataSets kept the debug window's texts instead of downloading them.
    bool usedLocalTexts() const { return m_localTexts; }
    // What RequestDataSets took; a failed transfer empties the three data sets.
    const DataTexts &texts() const { return m_texts; }
    // The data sets (request words) RequestDataSets asked for and did not get.
    const QStringList &missingDataSets() const { return m_missing; }
    // Why the data set of a request word is not what the service sent ("errore 500", or
    // emptied by a later failed transfer); empty when it arrived and was kept.
    QString problem(const QString &word) const { return m_problems.value(word); }
    bool DataLooksValid() const { return ::DataLooksValid(m_texts); }
    void ShowBanner();
    void onTransferState(int state);

signals:
    // The "errore (code : text)" of a failed transfer, as the status bar shows it.
    void transferFailed(const QString &text);

public:
    // Base + "/get1.php?what=WORD&ver=VERSION&pwd=NUMBER", the values percent-encoded.
    QUrl requestUrl(const QString &word) const;
    QUrl bannerUrl() const;

    // Ends a running fetch at once and makes every later one fail at once.
    void cancelAll() { m_fetch.cancelAll(); }

    WebFetch &fetch() { return m_fetch; }

private:
    void emptyDataSets();

    RequestContext m_ctx;
    WebFetch m_fetch;
    DataTexts m_texts;
    QStringList m_missing;
    QMap<QString, QString> m_problems;
    bool m_localTexts = false;
    const DataSet *m_fetching = nullptr; // whose transfer is running
};
