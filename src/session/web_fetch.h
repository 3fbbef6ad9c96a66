#pragma once

#include "core/banner_view.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QScopedValueRollback>
#include <QString>
#include <QUrl>

#include <optional>

// What one GET brought; why it failed is in responseCode() and responseText().
struct FetchResult
{
    bool ok = false;
    QByteArray body;
};

// One HTTP GET at a time, waited for in a local event loop so the windows keep working.
// Every failure (refused, unresolved, time-out, HTTP error status, too large, broken
// body, cancel) ends the same way: transfer state 11, then an empty failed result.
class WebFetch : public QObject
{
    Q_OBJECT
public:
    static constexpr int DefaultDeadlineMs = 60000;
    static constexpr int MaxRedirects = 5;
    static constexpr qint64 TextLimit = 1024 * 1024;
    static constexpr qint64 PictureLimit = BannerPictureLimit;

    // The codes of failures that are ours rather than Qt's or the server's.
    enum OwnFailure {
        TimedOut = QNetworkReply::TimeoutError,
        Canceled = QNetworkReply::OperationCanceledError,
        TooManyRedirects = QNetworkReply::TooManyRedirectsError,
        ForeignRedirect = QNetworkReply::InsecureRedirectError,
        TooLarge = QNetworkReply::UnknownContentError,
        BadAddress = QNetworkReply::ProtocolUnknownError,
    };

    explicit WebFetch(QObject *parent = nullptr);
    ~WebFetch() override;

    // The final statuses that give a body: any 2xx, or 200 alone.
    enum class Accept { Success, OkOnly };

    // The body of url, at most maxBytes long. With reportStates the transfer states 1 to 12
    // are emitted as they happen (state 11 after responseCode/responseText are set). A final
    // status that accept does not take is a failure with that status.
    FetchResult get(const QUrl &url, qint64 maxBytes, bool reportStates = true,
                    Accept accept = Accept::Success);
    // The body decoded as text (decodeWebText), empty on failure; reports the states.
    QString fetchText(const QUrl &url);

    // The last failure, for the "errore (code : text)" line.
    int responseCode() const { return m_responseCode; }
    // The last failure was the server's HTTP status, not a failure of the transfer itself.
    bool failedOnStatus() const { return m_statusFailure; }
    QString responseText() const { return m_responseText; }

    // The overall deadline of one fetch, redirects included; a trickling server cannot
    // stretch it.
    void setDeadlineMs(int ms) { m_deadlineMs = ms; }
    int deadlineMs() const { return m_deadlineMs; }

    // While one lives, the fetches share one deadline of the fetch deadline (or of budgetMs, a
    // negative one as 0) from its making, or an earlier one already shared; once it has passed,
    // a fetch fails at once as a timed-out one does, sending nothing.
    class SharedDeadline
    {
    public:
        explicit SharedDeadline(WebFetch &fetch);
        SharedDeadline(WebFetch &fetch, qint64 budgetMs);
        SharedDeadline(const SharedDeadline &) = delete;
        SharedDeadline &operator=(const SharedDeadline &) = delete;

    private:
        QScopedValueRollback<std::optional<QDeadlineTimer>> m_outer;
    };

    // Ends every running fetch at once and makes every later one fail at once, until
    // resetCancel(); used when the program closes in the middle of a session.
    void cancelAll();
    void resetCancel() { m_cancelled = false; }

signals:
    void transferState(int state);

private:
    struct Transfer;
    struct Hop
    {
        bool alive = true; // false when this object went away during the wait
        int status = 0;
        QString reason;
        int error = 0;
        QString errorText;
        QUrl target;
    };
    void advance(Transfer &t, int state);
    void fail(Transfer &t, int code, const QString &text, bool httpStatus = false);
    Hop runHop(Transfer &t, const QUrl &url);

    QList<Transfer *> m_running;
    int m_deadlineMs = DefaultDeadlineMs;
    std::optional<QDeadlineTimer> m_shared;
    bool m_cancelled = false;
    int m_responseCode = 0;
    bool m_statusFailure = false;
    QString m_responseText;
};

// Text of a web reply: strict UTF-8 when the bytes are valid UTF-8, Windows-1252 otherwise,
// so Italian text written either way reads right.
QString decodeWebText(const QByteArray &bytes);
