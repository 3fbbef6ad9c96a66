// The one GET, through a real socket, against the data service on 127.0.0.1.

#include "data_service_fixture.h"

#include "session/web_fetch.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTest>

#include <optional>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <sys/resource.h>
#include <sys/time.h>
#endif

namespace {

// User plus system time of this process, every thread included.
double cpuSeconds()
{
#ifdef Q_OS_WIN
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user))
        return 0;
    const auto seconds = [](const FILETIME &t) {
        return double((quint64(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e7; // 100 ns steps
    };
    return seconds(kernel) + seconds(user);
#else
    struct rusage usage
    {
    };
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
#endif
}

QList<int> states(const QSignalSpy &spy)
{
    QList<int> list;
    for (const QList<QVariant> &args : spy)
        list << args.at(0).toInt();
    return list;
}

QByteArray sample(const QString &name)
{
    QFile file(DataServiceFixture::sampleDir() + QLatin1Char('/') + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QUrl estr(const DataServiceFixture &service)
{
    return QUrl(service.base() + QStringLiteral("/get1.php?what=Estr&ver=2.3&pwd=0588000204"));
}

} // namespace

class TestWebFetch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void successReportsEveryState();
    void refusedEndsWithState11();
    void sizeLimit_data();
    void sizeLimit();
    void redirects_data();
    void redirects();
    void deadlineCoversATricklingServer();
    void sharedBudgets_data();
    void sharedBudgets();
    void headerBlockBound_data();
    void headerBlockBound();
    void endlessHeaderEndsAtTheBound();
    void cancelEndsTheFetchAndLaterOnes();
    void decodeWebText_data();
    void decodeWebText();
    void applicationQuitEndsTheFetch(); // last: it leaves the application quitting

private:
    static QUrl idlePortUrl();
};

void TestWebFetch::successReportsEveryState()
{
    DataServiceFixture service;
    QVERIFY2(service.isReady(), qPrintable(service.errorText()));
    WebFetch fetch;
    QSignalSpy spy(&fetch, &WebFetch::transferState);

    for (int round = 0; round < 2; ++round) { // a second fetch goes through all states again
        spy.clear();
        const FetchResult result = fetch.get(estr(service), WebFetch::TextLimit);
        QVERIFY(result.ok);
        QCOMPARE(result.body, sample(QStringLiteral("Estr.txt")));
        QCOMPARE(states(spy), (QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12}));
    }
    QCOMPARE(service.logLines().size(), 2);
}

QUrl TestWebFetch::idlePortUrl()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost))
        return {};
    const quint16 port = probe.serverPort();
    probe.close();
    return QUrl(QStringLiteral("http://127.0.0.1:%1/lotto/get1.php?what=Estr").arg(port));
}

void TestWebFetch::refusedEndsWithState11()
{
    const QUrl url = idlePortUrl();
    QVERIFY(url.isValid());
    WebFetch fetch;
    QSignalSpy spy(&fetch, &WebFetch::transferState);

    QCOMPARE(fetch.fetchText(url), QString());
    QCOMPARE(states(spy).last(), 11);
    QCOMPARE(states(spy).count(11), 1);
    QVERIFY(!states(spy).contains(12));
    QCOMPARE(fetch.responseCode(), 1); // QNetworkReply::ConnectionRefusedError
    QCOMPARE(fetch.responseText(), QStringLiteral("Connection refused"));
}

void TestWebFetch::sizeLimit_data()
{
    QTest::addColumn<QStringList>("faults");
    QTest::addColumn<bool>("ok");

    QTest::newRow("a body of exactly the limit passes") << QStringList{"--oversize", "100"} << true;
    QTest::newRow("a body one byte over the limit fails") << QStringList{"--oversize", "101"} << false;
    QTest::newRow("without a length the limit is counted and exactly the limit passes")
        << QStringList{"--oversize", "100", "--no-length"} << true;
    QTest::newRow("without a length one byte over the limit fails")
        << QStringList{"--oversize", "101", "--no-length"} << false;
    QTest::newRow("in chunks the limit is counted and exactly the limit passes")
        << QStringList{"--oversize", "100", "--chunked"} << true;
    QTest::newRow("in chunks one byte over the limit fails")
        << QStringList{"--oversize", "101", "--chunked"} << false;
}

void TestWebFetch::sizeLimit()
{
    QFETCH(QStringList, faults);
    QFETCH(bool, ok);

    DataServiceFixture service(faults);
    QVERIFY2(service.isReady(), qPrintable(service.errorText()));
    WebFetch fetch;
    QSignalSpy spy(&fetch, &WebFetch::transferState);

    const FetchResult result = fetch.get(estr(service), 100);
    QCOMPARE(result.ok, ok);
    QCOMPARE(result.body.size(), ok ? 100 : 0);
    if (ok)
        QCOMPARE(result.body, QByteArray("0123456789abcdefghijklmnopqrstuvwxyz\r\n").repeated(3).left(100));
    QCOMPARE(states(spy).last(), ok ? 12 : 11);
    if (!ok) {
        QCOMPARE(fetch.responseCode(), int(WebFetch::TooLarge));
        QCOMPARE(fetch.responseText(), QStringLiteral("Reply larger than 100 bytes"));
    }
}

void TestWebFetch::redirects_data()
{
    QTest::addColumn<QString>("location");
    QTest::addColumn<int>("code"); // 0: followed
    QTest::addColumn<int>("requests");

    QTest::newRow("a redirect on the same site is followed")
        << "/lotto/get1.php?what=Estr&ver=2.3&pwd=0588000204" << 0 << 2;
    QTest::newRow("a redirect loop ends after five redirects")
        << "/lotto/get1.php?what=Rita&again=1" << int(WebFetch::TooManyRedirects) << 6;
    QTest::newRow("a redirect to another host is refused")
        << "http://localhost:9/lotto/get1.php?what=Estr" << int(WebFetch::ForeignRedirect) << 1;
    QTest::newRow("a redirect to another port is refused")
        << "http://127.0.0.1:9/lotto/get1.php?what=Estr" << int(WebFetch::ForeignRedirect) << 1;
    QTest::newRow("a redirect to a local file is refused")
        << "file:///etc/hostname" << int(WebFetch::ForeignRedirect) << 1;
}

// Only the word Rita is redirected, so a redirect to Estr ends there.
void TestWebFetch::redirects()
{
    QFETCH(QString, location);
    QFETCH(int, code);
    QFETCH(int, requests);

    DataServiceFixture service({"--redirect-to", location, "--fault-word", "Rita"});
    QVERIFY2(service.isReady(), qPrintable(service.errorText()));
    WebFetch fetch;
    QSignalSpy spy(&fetch, &WebFetch::transferState);

    const FetchResult result =
        fetch.get(QUrl(service.base() + QStringLiteral("/get1.php?what=Rita")), WebFetch::TextLimit);
    QCOMPARE(result.ok, code == 0);
    if (code == 0) {
        QCOMPARE(result.body, sample(QStringLiteral("Estr.txt")));
        QCOMPARE(states(spy).last(), 12);
    } else {
        QCOMPARE(fetch.responseCode(), code);
        QCOMPARE(states(spy).last(), 11);
    }
    QCOMPARE(states(spy).count(1), 1); // one transfer, however many hops
    QCOMPARE(service.logLines().size(), requests);
}

// The body comes one byte every 20 ms, never idle for long: only the overall deadline ends it.
void TestWebFetch::deadlineCoversATricklingServer()
{
    DataServiceFixture service({"--drip", "20"});
    QVERIFY2(service.isReady(), qPrintable(service.errorText()));
    WebFetch fetch;
    fetch.setDeadlineMs(1000);
    QSignalSpy spy(&fetch, &WebFetch::transferState);

    const FetchResult result = fetch.get(estr(service), WebFetch::TextLimit);
    QVERIFY(!result.ok);
    QVERIFY(result.body.isEmpty());
    QCOMPARE(fetch.responseCode(), int(WebFetch::TimedOut));
    QCOMPARE(fetch.responseText(), QStringLiteral("Operation timed out after 1 s"));
    QVERIFY(states(spy).contains(7)); // the reply had begun
    QCOMPARE(states(spy).last(), 11);
}

void TestWebFetch::sharedBudgets_data()
{
    QTest::addColumn<QList<qint64>>("budgets"); // nested shared deadlines, outermost first
    QTest::addColumn<int>("delayMs");           // before the service answers
    QTest::addColumn<bool>("sent");

    QTest::newRow("a budget already spent fails at once, sending nothing") << QList<qint64>{0} << 0 << false;
    QTest::newRow("a budget overspent by 1 ms is spent, not endless") << QList<qint64>{-1} << 0 << false;
    QTest::newRow("a short budget inside a longer one ends the fetch early")
        << QList<qint64>{5000, 500} << 3000 << true;
    QTest::newRow("a longer budget inside a short one does not stretch it")
        << QList<qint64>{500, 5000} << 3000 << true;
}

// Whatever is left of a budget bounds the fetch; the time-out is still named after the
// fetch's own deadline.
void TestWebFetch::sharedBudgets()
{
    QFETCH(QList<qint64>, budgets);
    QFETCH(int, delayMs);
    QFETCH(bool, sent);

    DataServiceFixture service({"--delay", QString::number(delayMs)});
    QVERIFY2(service.isReady(), qPrintable(service.errorText()));
    WebFetch fetch;
    fetch.setDeadlineMs(5000);
    std::optional<WebFetch::SharedDeadline> outer;
    std::optional<WebFetch::SharedDeadline> inner;
    outer.emplace(fetch, budgets.value(0));
    if (budgets.size() > 1)
        inner.emplace(fetch, budgets.value(1));
    QElapsedTimer clock;
    clock.start();

    const FetchResult result = fetch.get(estr(service), WebFetch::TextLimit);
    const qint64 tookMs = clock.elapsed();

    QVERIFY(!result.ok);
    QCOMPARE(fetch.responseCode(), int(WebFetch::TimedOut));
    QCOMPARE(fetch.responseText(), QStringLiteral("Operation timed out after 5 s"));
    QCOMPARE(service.logLines().size(), sent ? 1 : 0);
    QVERIFY2(tookMs < (sent ? 1500 : 200), qPrintable(QStringLiteral("%1 ms").arg(tookMs)));
}

void TestWebFetch::headerBlockBound_data()
{
    QTest::addColumn<int>("headerBytes"); // status line to empty line
    QTest::addColumn<bool>("ok");

    QTest::newRow("a header block of exactly 64 KiB is read") << 64 * 1024 << true;
    QTest::newRow("a header block one byte over 64 KiB fails") << 64 * 1024 + 1 << false;
}

void TestWebFetch::headerBlockBound()
{
    QFETCH(int, headerBytes);
    QFETCH(bool, ok);

    DataServiceFixture service({"--header-size", QString::number(headerBytes)});
    QVERIFY2(service.isReady(), qPrintable(service.errorText()));
    WebFetch fetch;
    QSignalSpy spy(&fetch, &WebFetch::transferState);

    const FetchResult result = fetch.get(estr(service), WebFetch::TextLimit);
    QCOMPARE(result.ok, ok);
    QCOMPARE(result.body, ok ? sample(QStringLiteral("Estr.txt")) : QByteArray());
    QCOMPARE(states(spy).last(), ok ? 12 : 11);
    if (!ok) {
        QCOMPARE(fetch.responseCode(), 399); // as QNetworkReply::ProtocolFailure
        QCOMPARE(fetch.responseText(), QStringLiteral("Reply header larger than 65536 bytes"));
        QVERIFY(!states(spy).contains(7)); // no reply was taken
    }
}

// A header line that never ends, streamed as fast as it is taken: the fetch fails on the
// bound, long before the deadline, and the process does not spin while it lasts.
void TestWebFetch::endlessHeaderEndsAtTheBound()
{
    DataServiceFixture service({"--endless-header"});
    QVERIFY2(service.isReady(), qPrintable(service.errorText()));
    WebFetch fetch;
    fetch.setDeadlineMs(3000);
    QSignalSpy spy(&fetch, &WebFetch::transferState);

    const double cpuBefore = cpuSeconds();
    const FetchResult result = fetch.get(estr(service), WebFetch::TextLimit);
    const double cpu = cpuSeconds() - cpuBefore;

    QVERIFY(!result.ok);
    QCOMPARE(fetch.responseCode(), 399);
    QCOMPARE(fetch.responseText(), QStringLiteral("Reply header larger than 65536 bytes"));
    QCOMPARE(states(spy).last(), 11);
    QVERIFY2(cpu < 1.0, qPrintable(QStringLiteral("%1 s of CPU").arg(cpu)));

    // The next fetch is not held up behind the hostile one.
    DataServiceFixture good;
    QVERIFY2(good.isReady(), qPrintable(good.errorText()));
    QVERIFY(fetch.get(estr(good), WebFetch::TextLimit).ok);
}

void TestWebFetch::cancelEndsTheFetchAndLaterOnes()
{
    DataServiceFixture stalled({"--stall"});
    QVERIFY2(stalled.isReady(), qPrintable(stalled.errorText()));
    WebFetch fetch;
    QSignalSpy spy(&fetch, &WebFetch::transferState);
    QTimer::singleShot(200, &fetch, [&fetch] { fetch.cancelAll(); });

    QVERIFY(!fetch.get(estr(stalled), WebFetch::TextLimit).ok);
    QCOMPARE(fetch.responseCode(), int(WebFetch::Canceled));
    QCOMPARE(states(spy).last(), 11);

    spy.clear();
    QVERIFY(!fetch.get(estr(stalled), WebFetch::TextLimit).ok);
    QCOMPARE(states(spy), (QList<int>{1, 11}));
    QCOMPARE(stalled.logLines().size(), 1); // the later fetch never left

    DataServiceFixture service;
    QVERIFY2(service.isReady(), qPrintable(service.errorText()));
    fetch.resetCancel();
    QVERIFY(fetch.get(estr(service), WebFetch::TextLimit).ok);
}

void TestWebFetch::decodeWebText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");

    QTest::newRow("UTF-8 accents are read as UTF-8")
        << QByteArray("Novit\xc3\xa0 perch\xc3\xa9") << "Novità perché";
    QTest::newRow("Windows-1252 accents are read as Windows-1252")
        << QByteArray("Novit\xe0 perch\xe9") << "Novità perché";
    QTest::newRow("a trailing Latin byte is not dropped") << QByteArray("citt\xe0") << "città";
    QTest::newRow("the euro sign and quotes of Windows-1252")
        << QByteArray("\x80 \x93x\x94") << QString::fromUtf16(u"\u20ac \u201cx\u201d");
    QTest::newRow("valid UTF-8 mixed with a stray byte is Windows-1252 throughout")
        << QByteArray("\xc3\xa0 \xe0") << QString::fromUtf16(u"\u00c3\u00a0 \u00e0");
    QTest::newRow("CR LF is kept") << QByteArray("a:1\r\nb:2\r\n") << "a:1\r\nb:2\r\n";
    QTest::newRow("no bytes is the empty text") << QByteArray() << "";
}

void TestWebFetch::decodeWebText()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(::decodeWebText(bytes), text);
}

// When the program quits during a fetch, the fetch ends at once as a failure.
void TestWebFetch::applicationQuitEndsTheFetch()
{
    DataServiceFixture stalled({"--stall"});
    QVERIFY2(stalled.isReady(), qPrintable(stalled.errorText()));
    WebFetch fetch;
    QSignalSpy spy(&fetch, &WebFetch::transferState);
    QTimer::singleShot(200, QCoreApplication::instance(), [] { QCoreApplication::exit(0); });

    QVERIFY(!fetch.get(estr(stalled), WebFetch::TextLimit).ok);
    QCOMPARE(fetch.responseCode(), int(WebFetch::Canceled));
    QCOMPARE(states(spy).last(), 11);
}

QTEST_GUILESS_MAIN(TestWebFetch)
#include "tst_web_fetch.moc"
