#include "session/web_fetch.h"

#include "core/log_categories.h"
#include "session/http_get.h"

#include <QEventLoop>
#include <QPointer>
#include <QStringDecoder>
#include <QTimer>

#include <memory>

namespace {

constexpr int LoopFinished = 0x5e7f; // distinct from any code an outside quit()/exit() uses
constexpr qsizetype MaxTextLength = 200;

// A server's reason phrase or an error text may hold anything; the status bar wants one line.
QString oneLine(QString text)
{
    for (QChar &c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = QLatin1Char(' ');
    if (text.size() > MaxTextLength)
        text.truncate(MaxTextLength);
    return text;
}

bool isWebAddress(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty();
}

int defaultPort(const QUrl &url)
{
    return url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80;
}

bool sameOrigin(const QUrl &a, const QUrl &b)
{
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
           a.port(defaultPort(a)) == b.port(defaultPort(b));
}

struct DeleteLater
{
    void operator()(QObject *o) const { o->deleteLater(); }
};

} // namespace

struct WebFetch::Transfer
{
    QUrl url;
    qint64 maxBytes = 0;
    bool reportStates = true;
    int reached = 0;
    HttpGet *reply = nullptr;
    QByteArray body;
    int ownCode = 0; // a reason of ours to end the transfer (deadline, size, cancel)
    QString ownText;
    bool failed = false;

    void abortFor(int code, const QString &text)
    {
        if (!ownCode) {
            ownCode = code;
            ownText = text;
        }
        if (reply)
            reply->abort();
    }
};

WebFetch::WebFetch(QObject *parent) : QObject(parent) {}

WebFetch::~WebFetch()
{
    cancelAll();
}

WebFetch::SharedDeadline::SharedDeadline(WebFetch &fetch) : SharedDeadline(fetch, fetch.m_deadlineMs) {}

WebFetch::SharedDeadline::SharedDeadline(WebFetch &fetch, qint64 budgetMs) : m_outer(fetch.m_shared)
{
    // A negative time would make a deadline that never passes.
    const QDeadlineTimer own(qMax<qint64>(budgetMs, 0), Qt::PreciseTimer);
    if (!fetch.m_shared || own < *fetch.m_shared)
        fetch.m_shared = own;
}

void WebFetch::cancelAll()
{
    m_cancelled = true;
    const QList<Transfer *> running = m_running;
    for (Transfer *t : running)
        t->abortFor(Canceled, QStringLiteral("Operation canceled"));
}

void WebFetch::advance(Transfer &t, int state)
{
    while (t.reached < state) {
        ++t.reached;
        if (t.reportStates)
            emit transferState(t.reached);
    }
}

void WebFetch::fail(Transfer &t, int code, const QString &text, bool httpStatus)
{
    t.failed = true;
    m_statusFailure = httpStatus;
    m_responseCode = code;
    m_responseText = oneLine(text);
    qCDebug(lcHttp).noquote() << "GET" << loggableUrl(t.url) << "failed:" << (httpStatus ? "status" : "error")
                              << code << withoutSecrets(m_responseText);
    if (t.reportStates)
        emit transferState(11);
}

QString WebFetch::fetchText(const QUrl &url)
{
    const FetchResult result = get(url, TextLimit, true);
    return result.ok ? decodeWebText(result.body) : QString();
}

// One request of a fetch, waited for until its reply has finished.
WebFetch::Hop WebFetch::runHop(Transfer &t, const QUrl &url)
{
    std::unique_ptr<HttpGet, DeleteLater> reply(new HttpGet(url, this));
    HttpGet *r = reply.get();
    t.reply = r;
    t.body.clear();
    qCDebug(lcHttp).noquote() << "GET" << loggableUrl(url);

    auto take = [&t, r] {
        t.body += r->readAll();
        if (t.body.size() > t.maxBytes)
            t.abortFor(TooLarge, QStringLiteral("Reply larger than %1 bytes").arg(t.maxBytes));
    };
    connect(r, &HttpGet::startedConnecting, this, [this, &t] { advance(t, 3); });
    connect(r, &HttpGet::requestSent, this, [this, &t] { advance(t, 6); });
    connect(r, &HttpGet::headersReceived, this, [this, &t, r] {
        advance(t, 7);
        if (r->contentLength() > t.maxBytes)
            t.abortFor(TooLarge, QStringLiteral("Reply larger than %1 bytes").arg(t.maxBytes));
    });
    connect(r, &HttpGet::readyRead, this, take);
    r->start();

    Hop hop;
    if (!r->isFinished()) {
        QPointer<WebFetch> alive(this);
        QEventLoop loop;
        connect(r, &HttpGet::finished, &loop, [&loop] { loop.exit(LoopFinished); });
        const int rc = loop.exec();
        if (!alive) {
            (void)reply.release(); // a child of ours, gone with us
            hop.alive = false;
            return hop;
        }
        if (rc != LoopFinished) // the application is quitting
            t.abortFor(Canceled, QStringLiteral("Operation canceled"));
    }
    if (!t.ownCode && r->error() == 0)
        take();
    t.reply = nullptr;
    r->disconnect(this);
    hop.status = r->status();
    hop.reason = r->reason();
    hop.error = r->error();
    hop.errorText = r->errorText();
    if (hop.status >= 300 && hop.status < 400)
        hop.target = QUrl(QString::fromUtf8(r->header("location")));
    return hop;
}

FetchResult WebFetch::get(const QUrl &url, qint64 maxBytes, bool reportStates, Accept accept)
{
    Transfer t;
    t.url = url;
    t.maxBytes = maxBytes;
    t.reportStates = reportStates;
    advance(t, 1);
    if (m_cancelled) {
        fail(t, Canceled, QStringLiteral("Operation canceled"));
        return {};
    }
    if (!isWebAddress(url)) {
        fail(t, BadAddress, QStringLiteral("Not a web address: %1").arg(url.toDisplayString()));
        return {};
    }

    const QString late = QStringLiteral("Operation timed out after %1 s").arg(m_deadlineMs / 1000.0);
    qint64 waitMs = m_deadlineMs;
    if (m_shared) {
        waitMs = qMin(waitMs, m_shared->remainingTime());
        if (waitMs <= 0) {
            fail(t, TimedOut, late);
            return {};
        }
    }

    m_running.append(&t);
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer);
    connect(&deadline, &QTimer::timeout, this, [&t, late] { t.abortFor(TimedOut, late); });
    deadline.start(int(waitMs));

    FetchResult result;
    QUrl current = url;
    for (int redirects = 0;; ++redirects) {
        const Hop hop = runHop(t, current);
        if (!hop.alive)
            return {};
        if (t.ownCode) {
            fail(t, t.ownCode, t.ownText);
            break;
        }
        if (hop.status >= 300 && hop.status < 400 && !hop.target.isEmpty()) {
            const QUrl next = current.resolved(hop.target);
            if (redirects >= MaxRedirects) {
                fail(t, TooManyRedirects, QStringLiteral("Too many redirects"));
                break;
            }
            if (!isWebAddress(next) || !sameOrigin(url, next)) {
                fail(t, ForeignRedirect, QStringLiteral("Redirect to another site refused"));
                break;
            }
            current = next;
            continue;
        }
        const bool taken =
            accept == Accept::OkOnly ? hop.status == 200 : hop.status >= 200 && hop.status < 300;
        if (hop.status != 0 && !taken) {
            fail(t, hop.status, hop.reason, true);
            break;
        }
        if (hop.error != 0) {
            fail(t, hop.error, hop.errorText);
            break;
        }
        advance(t, 10);
        qCDebug(lcHttp).noquote() << "GET" << loggableUrl(url) << "done:" << t.body.size() << "bytes";
        if (t.reportStates)
            emit transferState(12);
        result.ok = true;
        result.body = t.body;
        break;
    }
    m_running.removeOne(&t);
    return result;
}

QString decodeWebText(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = utf8(bytes);
    if (!utf8.hasError())
        return text;

    // Windows-1252: Latin-1 except 0x80..0x9F; the five unassigned bytes keep their C1 codes.
    static const char16_t high[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
    };
    QString latin;
    latin.resize(bytes.size());
    QChar *out = latin.data();
    for (const char c : bytes) {
        const uchar b = uchar(c);
        *out++ = (b >= 0x80 && b < 0xA0) ? QChar(high[b - 0x80]) : QChar(char16_t(b));
    }
    return latin;
}
