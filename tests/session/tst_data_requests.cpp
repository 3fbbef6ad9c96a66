// The data-service requests, the data check, the transfer states and the banner, through
// a real socket against the data service on 127.0.0.1.

#include "data_service_fixture.h"
#include "fake_panel_link.h"
#include "running_under_wine.h"
#include "test_seams.h"

#include "quib_service_base.h"
#include "session/data_requests.h"
#include "session/discovery.h"
#include "session/update_session.h"

#include <QElapsedTimer>
#include <QHash>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QUrlQuery>

namespace {

struct Seams : TestSeams
{
    explicit Seams(const QString &base = QString()) : TestSeams({.clearSettings = true})
    {
        if (!base.isEmpty())
            settings.setValue(SettingsKeys::ServiceBase, base);
        panel.panelNumber = QStringLiteral("0588000204");
    }
    FakePanelLink link;
    QuibContext ctx = context(link);
    // What the requests send as a session would hand it to them.
    RequestContext requestContext() { return RequestContext(ctx, panel.panelNumber); }
};

QByteArray sample(const QString &name)
{
    QFile file(DataServiceFixture::sampleDir() + QLatin1Char('/') + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A data folder of a test's own: name -> bytes.
bool writeFiles(const QTemporaryDir &dir, const QHash<QString, QByteArray> &files)
{
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        QFile file(dir.filePath(it.key()));
        if (!QDir().mkpath(QFileInfo(file).absolutePath()) || !file.open(QIODevice::WriteOnly) ||
            file.write(it.value()) != it.value().size())
            return false;
    }
    return true;
}

QString requestLine(const QString &word, const QString &pwd = QStringLiteral("0588000204"))
{
    return QStringLiteral("GET /lotto/get1.php?what=%1&ver=2.3&pwd=%2 HTTP/1.1").arg(word, pwd);
}

// The requests a panel of the kind makes, as the data service logs them.
QStringList requestLines(const QString &kind, const QString &pwd = QStringLiteral("0588000204"))
{
    QStringList lines;
    for (const QString &word : dataRequestWords(kind))
        lines << requestLine(word, pwd);
    return lines;
}

// The data sets every panel asks for after its own (the rows that name no kinds).
QStringList everyPanelWords()
{
    QStringList words;
    for (const DataSet &set : dataSets())
        if (!set.requestedBy)
            words << QLatin1String(set.word);
    return words;
}

} // namespace

class TestDataRequests : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(m_settings.isValid()); }

    void requestsByKind_data();
    void requestsByKind();
    void localDataMode_data();
    void localDataMode();
    void dataLooksValid_data();
    void dataLooksValid();
    void errorMidway_data();
    void errorMidway();
    void failureKinds_data();
    void failureKinds();
    void aFailedTransferEmptiesWhatItsRowSays_data();
    void aFailedTransferEmptiesWhatItsRowSays();
    void oneDeadlineForAllRequests_data();
    void oneDeadlineForAllRequests();
    void transferStateTexts_data();
    void transferStateTexts();
    void requestAddress_data();
    void requestAddress();
    void serviceBaseSetting_data();
    void serviceBaseSetting();
    void messageInWindows1252();
    void replyFramingAndBytes_data();
    void replyFramingAndBytes();
    void aReplyClosedBeforeTheRequestIsReadIsAskedOnce();
    void serviceFolderPerPanel();
    void cancelAllEndsTheRequests();
    void bannerShownWithLink();
    void bannerNeverWritesThroughAPlantedLink();
    void bannerThatIsNoPicture();
    void bannerDownloadFailure_data();
    void bannerDownloadFailure();
    void bannerWithoutLink();
    void aSessionsBannerHasWhatTheRequestsLeft();
    void aSessionsTimeAtThePanelIsNotTakenFromTheBanner();

private:
    TestSettings m_settings;
};

void TestDataRequests::requestsByKind_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("words");

    // The panel's own data sets by kind; then those every panel asks for.
    const QStringList all = everyPanelWords();
    QTest::newRow("kind 05 asks Estr, Rita, Supe, then every panel's")
        << "05" << QStringList{"Estr", "Rita", "Supe"} + all;
    QTest::newRow("kind 45 asks Estr, Rita, Supe, then every panel's")
        << "45" << QStringList{"Estr", "Rita", "Supe"} + all;
    QTest::newRow("kind 35 asks Estr, Rita, Supe, then every panel's")
        << "35" << QStringList{"Estr", "Rita", "Supe"} + all;
    QTest::newRow("kind 36 asks Estr, Rita, Supe, then every panel's")
        << "36" << QStringList{"Estr", "Rita", "Supe"} + all;
    QTest::newRow("kind 01 asks Estr, Rita, then every panel's") << "01" << QStringList{"Estr", "Rita"} + all;
    QTest::newRow("kind 04 asks Estr, Rita, then every panel's") << "04" << QStringList{"Estr", "Rita"} + all;
    QTest::newRow("kind 06 asks Estr, Rita, then every panel's") << "06" << QStringList{"Estr", "Rita"} + all;
    QTest::newRow("kind 02 asks Estr, then every panel's") << "02" << QStringList{"Estr"} + all;
    QTest::newRow("kind 03 asks Supe, then every panel's") << "03" << QStringList{"Supe"} + all;
    QTest::newRow("kind 40 asks Supe, then every panel's") << "40" << QStringList{"Supe"} + all;
    QTest::newRow("an unknown kind asks only what every panel asks") << "07" << all;
    QVERIFY(all.contains(QStringLiteral("MSG")));
}

void TestDataRequests::requestsByKind()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, words);

    DataServiceFixture service;
    QVERIFY2(service.isReady(), qPrintable(service.errorText()));
    Seams s(service.base());
    QHash<QString, DebugBox> boxes;
    QHash<DebugBox, QString> before;
    for (const DataSet &set : dataSets()) {
        boxes.insert(QLatin1String(set.word), set.box);
        before.insert(set.box, s.dbg.text(set.box));
    }

    DataRequests requests(s.requestContext());
    // As each request starts, the reply of the one before must already be in its box.
    QStringList storedEarlier;
    int started = 0;
    connect(&requests.fetch(), &WebFetch::transferState, this, [&](int state) {
        if (state != 1)
            return;
        if (started > 0) {
            const QString previous = words.at(started - 1);
            const QString fileText = QString::fromUtf8(sample(previous + QStringLiteral(".txt")));
            storedEarlier << (s.dbg.text(boxes.value(previous)) == fileText ? previous
                                                                            : QStringLiteral("late"));
        }
        ++started;
    });
    requests.RequestDataSets(kind);

    QStringList lines;
    for (const QString &word : words)
        lines << requestLine(word);
    QCOMPARE(service.logLines(), lines);
    QCOMPARE(storedEarlier, words.mid(0, words.size() - 1));
    for (auto it = boxes.cbegin(); it != boxes.cend(); ++it) {
        const QString expected = words.contains(it.key())
                                     ? QString::fromUtf8(sample(it.key() + QStringLiteral(".txt")))
                                     : before.value(it.value());
        QCOMPARE(s.dbg.text(it.value()), expected);
    }
    // The sample Lotto text or the sample data of the debug window pass the check either way.
    QVERIFY(requests.DataLooksValid());
    QCOMPARE(s.bar.panelText(QStringLiteral("stat")), QString()); // state 12 emptied it
}

void TestDataRequests::localDataMode_data()
{
    QTest::addColumn<bool>("debugMode");
    QTest::addColumn<bool>("localFiles");
    QTest::addColumn<bool>("asks");

    QTest::newRow("debug mode with local data makes no request at all") << true << true << false;
    QTest::newRow("local data ticked without debug mode requests as usual") << false << true << true;
    QTest::newRow("debug mode alone requests as usual") << true << false << true;
}

void TestDataRequests::localDataMode()
{
    QFETCH(bool, debugMode);
    QFETCH(bool, localFiles);
    QFETCH(bool, asks);

    DataServiceFixture service;
    QVERIFY2(service.isReady(), qPrintable(service.errorText()));
    Seams s(service.base());
    s.state.gblnDebugMode = debugMode;
    s.dbg.setChecked(DebugOption::chkDbgUseLocalFiles, localFiles);
    s.dbg.setText(DebugBox::rtfEstr, QStringLiteral("data:2016/02/13\r\nVenezia:1,2,3,4,5\r\n"));
    s.dbg.setText(DebugBox::txtMsg, QStringLiteral("edited message"));

    DataRequests(s.requestContext()).RequestDataSets(QStringLiteral("05"));

    QCOMPARE(service.logLines(), asks ? requestLines(QStringLiteral("05")) : QStringList());
    if (!asks) {
        QCOMPARE(s.dbg.text(DebugBox::rtfEstr), QStringLiteral("data:2016/02/13\r\nVenezia:1,2,3,4,5\r\n"));
        QCOMPARE(s.dbg.text(DebugBox::txtMsg), QStringLiteral("edited message"));
        QVERIFY(s.bar.statTexts.isEmpty());
    }
}

void TestDataRequests::dataLooksValid_data()
{
    QTest::addColumn<QString>("estr");
    QTest::addColumn<QString>("rita");
    QTest::addColumn<QString>("supe");
    QTest::addColumn<bool>("valid");

    QTest::newRow("a Lotto text with VENEZIA passes") << "VENEZIA:1,2,3,4,5"
                                                      << ""
                                                      << "" << true;
    QTest::newRow("lower-case keys pass because the text is upper-cased") << "venezia:1,2,3,4,5"
                                                                          << ""
                                                                          << "" << true;
    QTest::newRow("a Superenalotto text with Concorso passes") << ""
                                                               << ""
                                                               << "Concorso:123" << true;
    QTest::newRow("the late-numbers text is not looked at") << ""
                                                            << "Venezia:1,2,3,4,5,6"
                                                            << "" << false;
    QTest::newRow("an error page fails") << "<html>404 Not Found</html>"
                                         << ""
                                         << "<html></html>" << false;
    QTest::newRow("three empty texts fail") << ""
                                            << ""
                                            << "" << false;
}

void TestDataRequests::dataLooksValid()
{
    QFETCH(QString, estr);
    QFETCH(QString, rita);
    QFETCH(QString, supe);
    QFETCH(bool, valid);

    QCOMPARE(DataLooksValid(DataTexts{.estr = estr, .rita = rita, .supe = supe, .msg = {}}), valid);
}

void TestDataRequests::errorMidway_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("valid");

    QTest::newRow("kind 01: an error on Rita after Estr empties the texts and fails the check")
        << "01" << false;
    QTest::newRow("kind 05: Supe after the error on Rita passes the check again") << "05" << true;
}

void TestDataRequests::errorMidway()
{
    QFETCH(QString, kind);
    QFETCH(bool, valid);

    DataServiceFixture service({"--status", "500", "--fault-word", "Rita"});
    QVERIFY2(service.isReady(), qPrintable(service.errorText()));
    Seams s(service.base());
    DataRequests requests(s.requestContext());
    requests.RequestDataSets(kind);

    QCOMPARE(s.dbg.text(DebugBox::rtfEstr), QString());
    QCOMPARE(s.dbg.text(DebugBox::rtfRita), QString());
    QCOMPARE(s.dbg.text(DebugBox::rtfSupe),
             kind == QLatin1String("05") ? QString::fromUtf8(sample(QStringLiteral("Supe.txt"))) : QString());
    QCOMPARE(s.dbg.text(DebugBox::txtMsg), QString::fromUtf8(sample(QStringLiteral("MSG.txt"))));
    QCOMPARE(requests.DataLooksValid(), valid);
    QCOMPARE(s.bar.statTexts.count(QStringLiteral("errore (500 : Internal Server Error)")), 1);
}

void TestDataRequests::failureKinds_data()
{
    QTest::addColumn<QStringList>("faults"); // for the word Estr
    QTest::addColumn<QString>("line");
    // 2 when the message fails as well; after a time-out the shared deadline has passed too
    QTest::addColumn<bool>("everyOneFails"); // or only the request for Estr
    // The fetch's deadline: short where the row is about running into it, and otherwise long
    // enough that a loaded machine (a 1 MiB body under Wine) cannot turn the row into a
    // time-out.
    QTest::addColumn<int>("deadlineMs");

    QTest::newRow("a refused connection")
        << QStringList{"<nothing listens>"} << "errore (1 : Connection refused)" << true << 30000;
    QTest::newRow("a missing data set is HTTP 404")
        << QStringList{"--data", "<empty folder>"} << "errore (404 : Not Found)" << true << 30000;
    QTest::newRow("an HTTP error status")
        << QStringList{"--status", "503"} << "errore (503 : Service Unavailable)" << false << 30000;
    QTest::newRow("206 Partial Content is a part of a data set, whatever it holds")
        << QStringList{"--partial", "1048576"} << "errore (206 : Partial Content)" << false << 30000;
    QTest::newRow("a redirect status without a target")
        << QStringList{"--status", "302"} << "errore (302 : Found)" << false << 30000;
    QTest::newRow("a server that never answers")
        << QStringList{"--delay", "5000"} << "errore (4 : Operation timed out after 1 s)" << true << 1000;
    QTest::newRow("a server that stalls after the headers")
        << QStringList{"--stall"} << "errore (4 : Operation timed out after 1 s)" << true << 1000;
    QTest::newRow("a server that trickles the body")
        << QStringList{"--drip", "10"} << "errore (4 : Operation timed out after 1 s)" << true << 1000;
    QTest::newRow("a body over 1 MiB") << QStringList{"--oversize", "1048577"}
                                       << "errore (299 : Reply larger than 1048576 bytes)" << false << 30000;
    QTest::newRow("a body over 1 MiB without a length")
        << QStringList{"--oversize", "1048577", "--no-length"}
        << "errore (299 : Reply larger than 1048576 bytes)" << false << 30000;
    QTest::newRow("a redirect to another site")
        << QStringList{"--redirect-to", "http://localhost:9/lotto/get1.php?what=Estr"}
        << "errore (11 : Redirect to another site refused)" << false << 30000;
    QTest::newRow("a connection reset in the middle of the body")
        << QStringList{"--reset"} << "errore (2 : Connection closed)" << false << 30000;
}

// Each failure on the word Estr (kind 02): state 11 with its line, the three texts emptied,
// an empty text stored, and the message request after it still made unless the deadline
// they share has passed.
void TestDataRequests::failureKinds()
{
    QFETCH(QStringList, faults);
    QFETCH(QString, line);
    QFETCH(bool, everyOneFails);
    QFETCH(int, deadlineMs);

    // Seen under Wine 8: the data service's reset (SO_LINGER 0, then close) never reaches
    // the socket, so the fetch runs into its deadline instead. Not tried on a real Windows.
    if (faults.first() == QLatin1String("--reset") && runningUnderWine())
        QSKIP("under Wine a reset connection is not reported; Linux runs this row");
    std::unique_ptr<DataServiceFixture> service;
    QString base;
    QTemporaryDir empty;
    if (faults.first() == QLatin1String("<nothing listens>")) {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        base = QStringLiteral("http://127.0.0.1:%1/lotto").arg(probe.serverPort());
    } else {
        faults.replaceInStrings(QStringLiteral("<empty folder>"), empty.path());
        service = std::make_unique<DataServiceFixture>(faults + QStringList{"--fault-word", "Estr"});
        QVERIFY2(service->isReady(), qPrintable(service->errorText()));
        base = service->base();
    }
    Seams s(base);
    DataRequests requests(s.requestContext());
    requests.fetch().setDeadlineMs(deadlineMs);
    requests.RequestDataSets(QStringLiteral("02"));

    QStringList errors;
    for (const QString &text : std::as_const(s.bar.statTexts))
        if (text.startsWith(QLatin1String("errore (")))
            errors << text;
    const qsizetype failed = everyOneFails ? dataRequestWords(QStringLiteral("02")).size() : 1;
    QVERIFY2(errors.size() == failed, qPrintable(errors.join(QLatin1Char('|'))));
    if (!line.isEmpty())
        QCOMPARE(errors.first(), line);
    QVERIFY(!requests.DataLooksValid());
    // The panel's data sets are emptied; those only shown hold what came, if anything did.
    for (const DataSet &set : dataSets()) {
        const bool arrived = !set.sentToPanel && !everyOneFails;
        QCOMPARE(s.dbg.text(set.box),
                 arrived ? QString::fromUtf8(sample(QLatin1String(set.word) + QStringLiteral(".txt")))
                         : QString());
    }
}

// A failed transfer of a data set empties the panel's data sets exactly when its row says
// so: a data set only shown, and not fatal, may fail alone.
void TestDataRequests::aFailedTransferEmptiesWhatItsRowSays_data()
{
    QTest::addColumn<QString>("word");
    for (const DataSet &set : dataSets())
        QTest::newRow(set.word) << QString::fromLatin1(set.word);
}

void TestDataRequests::aFailedTransferEmptiesWhatItsRowSays()
{
    QFETCH(QString, word);
    const DataSet &set = *findDataSet(word);
    DataServiceFixture service({"--status", "500", "--fault-word", word});
    QVERIFY2(service.isReady(), qPrintable(service.errorText()));
    Seams s(service.base());
    DataRequests requests(s.requestContext());
    const QString kind = QStringLiteral("05"); // asks for every data set a panel may get
    QVERIFY(dataRequestWords(kind).contains(word));
    requests.RequestDataSets(kind);

    QCOMPARE(requests.missingDataSets(), set.sentToPanel ? QStringList{word} : QStringList());
    // Those that came before it are emptied, or kept; those after it arrive as usual.
    const QStringList words = dataRequestWords(kind);
    for (const DataSet &other : dataSets()) {
        const QString otherWord = QLatin1String(other.word);
        if (&other == &set || !other.sentToPanel)
            continue;
        const bool emptied = set.failureIsFatal && words.indexOf(otherWord) < words.indexOf(word);
        const QString sent = QString::fromUtf8(sample(otherWord + QStringLiteral(".txt")));
        QCOMPARE(s.dbg.text(other.box), emptied ? QString() : sent);
        QCOMPARE(requests.texts().*other.text, emptied ? QString() : sent);
    }
}

void TestDataRequests::oneDeadlineForAllRequests_data()
{
    QTest::addColumn<int>("delayMs"); // before each answer, or only before silentWord's
    QTest::addColumn<QString>("silentWord");
    QTest::addColumn<int>("deadlineMs");
    QTest::addColumn<QStringList>("received");

    QTest::newRow("a silent service gets only the first request")
        << 60000 << QString() << 1000 << QStringList{"Estr"};
    // The first answer comes at once and the second never within the deadline, however
    // loaded the machine: the deadline cuts the second, wherever the first left it.
    QTest::newRow("a slow service gets the requests up to the one the deadline cuts")
        << 60000 << QStringLiteral("Rita") << 3000 << QStringList{"Estr", "Rita"};
}

// Kind 05 asks for each of its data sets; the requests share one deadline. Those it leaves out are never
// sent and fail as a timed-out one does; the banner after them, outside a session, has a
// deadline of its own.
void TestDataRequests::oneDeadlineForAllRequests()
{
    QFETCH(int, delayMs);
    QFETCH(QString, silentWord);
    QFETCH(int, deadlineMs);
    QFETCH(QStringList, received);

    QStringList faults = {"--delay", QString::number(delayMs)};
    if (!silentWord.isEmpty())
        faults << QStringLiteral("--fault-word") << silentWord;
    DataServiceFixture service(faults);
    QVERIFY2(service.isReady(), qPrintable(service.errorText()));
    Seams s(service.base());
    DataRequests requests(s.requestContext());
    requests.fetch().setDeadlineMs(deadlineMs);
    QElapsedTimer clock;
    clock.start();

    requests.RequestDataSets(QStringLiteral("05"));
    const qint64 sessionMs = clock.elapsed();

    QStringList lines;
    for (const QString &word : received)
        lines << requestLine(word);
    QTRY_COMPARE(service.logLines(), lines); // the cut request is logged as the service reads it
    const QString late =
        QStringLiteral("errore (4 : Operation timed out after %1 s)").arg(deadlineMs / 1000.0);
    QCOMPARE(s.bar.statTexts.count(late),
             dataRequestWords(QStringLiteral("05")).size() - received.size() + 1);
    for (const DataSet &set : dataSets())
        QCOMPARE(s.dbg.text(set.box), QString());
    QVERIFY(!requests.DataLooksValid());
    qInfo("the requests took %lld ms for a deadline of %d ms", sessionMs, deadlineMs);

    requests.ShowBanner();
    QTRY_COMPARE(service.logLines().value(lines.size()), QStringLiteral("GET /lotto/banner.jpg HTTP/1.1"));
}

void TestDataRequests::transferStateTexts_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("text");

    QTest::newRow("1") << 1 << "ricerca indirizzo IP...";
    QTest::newRow("2") << 2 << "indirizzo IP trovato...";
    QTest::newRow("3") << 3 << "connessione in corso...";
    QTest::newRow("4") << 4 << "connessione stabilita...";
    QTest::newRow("5") << 5 << "invio richiesta in corso...";
    QTest::newRow("6") << 6 << "richiesta effettuata...";
    QTest::newRow("7") << 7 << "ricezione risposta in corso...";
    QTest::newRow("8") << 8 << "risposta ricevuta...";
    QTest::newRow("9") << 9 << "disconnessione in corso...";
    QTest::newRow("10") << 10 << "disconnessione avvenuta...";
    QTest::newRow("12 (completion) empties the panel") << 12 << "";
    QTest::newRow("0 empties the panel") << 0 << "";
    QTest::newRow("13 empties the panel") << 13 << "";
}

void TestDataRequests::transferStateTexts()
{
    QFETCH(int, state);
    QFETCH(QString, text);

    Seams s;
    s.bar.setPanelText(QStringLiteral("stat"), QStringLiteral("before"));
    DataRequests requests(s.requestContext());
    requests.onTransferState(state);

    QCOMPARE(s.bar.panelText(QStringLiteral("stat")), text);
    QVERIFY(s.status.timer2().isActive());
    QCOMPARE(s.dbg.text(DebugBox::rtfEstr), DebugDefaults::estrText()); // only state 11 empties texts
}

void TestDataRequests::requestAddress_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("query"); // as sent

    QTest::newRow("digits and dots are byte for byte as given") << "0588000204"
                                                                << "2.3"
                                                                << "what=Estr&ver=2.3&pwd=0588000204";
    QTest::newRow("an ampersand cannot add a query key") << "05&what=URL"
                                                         << "2.3"
                                                         << "what=Estr&ver=2.3&pwd=05%26what%3DURL";
    QTest::newRow("a hash cannot cut the address") << "05#x"
                                                   << "2.3"
                                                   << "what=Estr&ver=2.3&pwd=05%23x";
    QTest::newRow("a slash and dots cannot change the path") << "../../etc"
                                                             << "2.3"
                                                             << "what=Estr&ver=2.3&pwd=..%2F..%2Fetc";
    QTest::newRow("a question mark, a blank and a percent are encoded")
        << "0?5 %"
        << "2.3"
        << "what=Estr&ver=2.3&pwd=0%3F5%20%25";
    QTest::newRow("other characters go as UTF-8") << QString::fromUtf16(u"0\u00e9\u20ac") << "2.3"
                                                  << "what=Estr&ver=2.3&pwd=0%C3%A9%E2%82%AC";
    QTest::newRow("a control character is encoded") << QStringLiteral("05\r\nX: y") << "2.3"
                                                    << "what=Estr&ver=2.3&pwd=05%0D%0AX%3A%20y";
    QTest::newRow("an empty number and version are sent empty") << ""
                                                                << ""
                                                                << "what=Estr&ver=&pwd=";
}

// The address the session builds and what the service received, byte for byte.
void TestDataRequests::requestAddress()
{
    QFETCH(QString, number);
    QFETCH(QString, version);
    QFETCH(QString, query);

    DataServiceFixture service;
    QVERIFY2(service.isReady(), qPrintable(service.errorText()));
    Seams s(service.base());
    s.panel.panelNumber = number;
    s.state.gstrVersion = version;
    DataRequests requests(s.requestContext());

    const QUrl url = requests.requestUrl(QStringLiteral("Estr"));
    QCOMPARE(QString::fromLatin1(url.toEncoded()), service.base() + QStringLiteral("/get1.php?") + query);
    QCOMPARE(url.path(), QStringLiteral("/lotto/get1.php"));
    const QUrlQuery items(url);
    QCOMPARE(items.queryItems(QUrl::FullyDecoded).size(), 3);
    QCOMPARE(items.queryItemValue(QStringLiteral("pwd"), QUrl::FullyDecoded), number);

    requests.RequestDataSets(QStringLiteral("02"));
    QCOMPARE(service.logLines().value(0), QStringLiteral("GET /lotto/get1.php?%1 HTTP/1.1").arg(query));
}

void TestDataRequests::serviceBaseSetting_data()
{
    QTest::addColumn<QString>("setting"); // "-": not set
    QTest::addColumn<QString>("base");

    QTest::newRow("no setting gives the build's default") << "-" << QUIB_SERVICE_BASE;
    QTest::newRow("an empty setting gives the build's default") << "" << QUIB_SERVICE_BASE;
    QTest::newRow("the setting is the base") << "https://dati.example.org/lotto"
                                             << "https://dati.example.org/lotto";
    QTest::newRow("a trailing slash is dropped") << "http://127.0.0.1:8081/lotto/"
                                                 << "http://127.0.0.1:8081/lotto";
}

void TestDataRequests::serviceBaseSetting()
{
    QFETCH(QString, setting);
    QFETCH(QString, base);

    Seams s;
    if (setting != QLatin1String("-"))
        s.settings.setValue(SettingsKeys::ServiceBase, setting);
    QCOMPARE(serviceBase(s.settings), base);
    DataRequests requests(s.requestContext());
    QCOMPARE(requests.requestUrl(QStringLiteral("MSG")).toString(),
             base + QStringLiteral("/get1.php?what=MSG&ver=2.3&pwd=0588000204"));
    QCOMPARE(requests.bannerUrl().toString(), base + QStringLiteral("/banner.jpg"));
}

void TestDataRequests::messageInWindows1252()
{
    QTemporaryDir data;
    QVERIFY(writeFiles(data, {{"MSG.txt", QByteArray("Novit\xe0: pi\xf9 premi, perch\xe9 s\xec.")}}));
    DataServiceFixture service({"--data", data.path()});
    QVERIFY2(service.isReady(), qPrintable(service.errorText()));
    Seams s(service.base());
    DataRequests(s.requestContext()).RequestDataSets(QStringLiteral("07"));
    QCOMPARE(s.dbg.text(DebugBox::txtMsg), QStringLiteral("Novità: più premi, perché sì."));
}

// The data service's subfolder named after a panel number overrides the file for that panel.
void TestDataRequests::replyFramingAndBytes_data()
{
    QTest::addColumn<QStringList>("faults");
    QTest::newRow("a reply with its length") << QStringList{};
    QTest::newRow("a reply that ends when the connection closes") << QStringList{"--no-length"};
}

// One request per data set whatever ends the reply; the panel's copy holds the bytes the
// service sent (0x80 to 0x9F included), the debug window a decoded one.
void TestDataRequests::replyFramingAndBytes()
{
    QFETCH(QStringList, faults);
    QTemporaryDir data;
    QByteArray estr = sample(QStringLiteral("Estr.txt"));
    estr.replace("data:2024/03/16", "data:2024/03/16\x80\x81\x9f\xe0");
    QVERIFY(writeFiles(data, {{"Estr.txt", estr},
                              {"Rita.txt", sample(QStringLiteral("Rita.txt"))},
                              {"Supe.txt", sample(QStringLiteral("Supe.txt"))},
                              {"MSG.txt", sample(QStringLiteral("MSG.txt"))}}));
    DataServiceFixture service(QStringList{"--data", data.path()} + faults);
    QVERIFY2(service.isReady(), qPrintable(service.errorText()));
    Seams s(service.base());
    DataRequests requests(s.requestContext());
    requests.RequestDataSets(QStringLiteral("05"));

    QCOMPARE(service.logLines(), requestLines(QStringLiteral("05")));
    QCOMPARE(requests.texts().estr.toLatin1(), estr);
    QCOMPARE(requests.texts().supe.toLatin1(), sample(QStringLiteral("Supe.txt")));
    QCOMPARE(s.dbg.text(DebugBox::rtfEstr), decodeWebText(estr));
    QCOMPARE(requests.texts().msg, QString::fromUtf8(sample(QStringLiteral("MSG.txt"))));
}

// A service that answers and closes at once, before it has even read the request: the reply
// ends with the connection, and each data set is still asked for once.
void TestDataRequests::aReplyClosedBeforeTheRequestIsReadIsAskedOnce()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    int connections = 0;
    connect(&server, &QTcpServer::newConnection, this, [&] {
        while (QTcpSocket *socket = server.nextPendingConnection()) {
            ++connections;
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            // Closed with the request unread, the connection ends in a reset: only a reply
            // with its length is whole then.
            const auto answer = [socket] {
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 19\r\n"
                              "Connection: close\r\n\r\nVenezia:1,2,3,4,5\r\n");
                socket->disconnectFromHost();
            };
#ifdef Q_OS_WIN
            // Windows drops what was received when the request then meets a closed socket
            // (the reset discards it), so there the answer waits for the request.
            connect(socket, &QTcpSocket::readyRead, socket, answer);
#else
            answer();
#endif
        }
    });
    Seams s(QStringLiteral("http://127.0.0.1:%1/lotto").arg(server.serverPort()));
    DataRequests requests(s.requestContext());
    // The answer races the request on its way out, so a client that resends does not
    // always: give it ten sessions to show it.
    constexpr int sessions = 10;
    for (int i = 0; i < sessions; ++i) {
        requests.RequestDataSets(QStringLiteral("02"));
        QCOMPARE(requests.texts().estr, QStringLiteral("Venezia:1,2,3,4,5\r\n"));
        QVERIFY(requests.missingDataSets().isEmpty());
    }
    QCOMPARE(connections, dataRequestWords(QStringLiteral("02")).size() * sessions);
}

void TestDataRequests::serviceFolderPerPanel()
{
    QTemporaryDir data;
    QVERIFY(writeFiles(data, {{"MSG.txt", "for everybody"}, {"0300000009/MSG.txt", "for panel 0300000009"}}));
    DataServiceFixture service({"--data", data.path()});
    QVERIFY2(service.isReady(), qPrintable(service.errorText()));
    Seams s(service.base());
    DataRequests requests(s.requestContext());

    for (const QString &number : {QStringLiteral("0300000009"), QStringLiteral("0588000204")}) {
        requests.setPanelNumber(number);
        requests.RequestDataSets(QStringLiteral("07"));
        QCOMPARE(s.dbg.text(DebugBox::txtMsg), number == QLatin1String("0300000009")
                                                   ? QStringLiteral("for panel 0300000009")
                                                   : QStringLiteral("for everybody"));
    }
}

// The program closes while Estr stalls: the request ends at once, the later ones never go out.
// It closes once the service has read the request, however long that takes on a loaded machine.
void TestDataRequests::cancelAllEndsTheRequests()
{
    DataServiceFixture service({"--stall", "--fault-word", "Estr"});
    QVERIFY2(service.isReady(), qPrintable(service.errorText()));
    Seams s(service.base());
    DataRequests requests(s.requestContext());
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &requests, [&] {
        if (service.logLines().contains(requestLine(QStringLiteral("Estr")))) {
            poll.stop();
            requests.cancelAll();
        }
    });
    poll.start(10);

    requests.RequestDataSets(QStringLiteral("05"));
    requests.ShowBanner();

    QCOMPARE(service.logLines(), QStringList{requestLine(QStringLiteral("Estr"))});
    QCOMPARE(s.dbg.text(DebugBox::txtMsg), QString());
    QVERIFY(!requests.DataLooksValid());
    QCOMPARE(s.banner.shown, 0);
}

void TestDataRequests::bannerShownWithLink()
{
    DataServiceFixture service;
    QVERIFY2(service.isReady(), qPrintable(service.errorText()));
    QTemporaryDir home;
    Seams s(service.base());
    s.state.gstrBannerPath = home.filePath(QStringLiteral("data/Quib/banner.jpg")); // folder not there yet
    DataRequests requests(s.requestContext());

    requests.ShowBanner();

    QCOMPARE(s.banner.loadedPaths.size(), 1);
    const QString loaded = s.banner.loadedPaths.first();
    QCOMPARE(QFileInfo(loaded).absolutePath(), home.filePath(QStringLiteral("data/Quib")));
    QVERIFY(loaded != s.state.gstrBannerPath);
    QCOMPARE(s.banner.picture.size(), QSize(468, 60));
    QVERIFY(!QFileInfo::exists(loaded));
    QCOMPARE(
        QDir(home.filePath(QStringLiteral("data/Quib"))).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
        QStringList());
    QCOMPARE(s.banner.shown, 1);
    QCOMPARE(s.state.gstrBannerURL, QString::fromUtf8(sample(QStringLiteral("URL.txt"))));
    QCOMPARE(s.banner.cursor, QList<bool>{true});
    QCOMPARE(service.logLines(),
             (QStringList{"GET /lotto/banner.jpg HTTP/1.1", requestLine(QStringLiteral("URL"))}));
}

// Another local user may have put a link where the banner file used to be written.
void TestDataRequests::bannerNeverWritesThroughAPlantedLink()
{
    DataServiceFixture service;
    QVERIFY2(service.isReady(), qPrintable(service.errorText()));
    QTemporaryDir home;
    QVERIFY(writeFiles(home, {{"victim.txt", "keep me"}}));
    QVERIFY(QFile::link(home.filePath(QStringLiteral("victim.txt")),
                        home.filePath(QStringLiteral("banner.jpg"))));
    Seams s(service.base());
    s.state.gstrBannerPath = home.filePath(QStringLiteral("banner.jpg"));

    DataRequests(s.requestContext()).ShowBanner();

    QCOMPARE(s.banner.picture.size(), QSize(468, 60));
    QFile victim(home.filePath(QStringLiteral("victim.txt")));
    QVERIFY(victim.open(QIODevice::ReadOnly));
    QCOMPARE(victim.readAll(), QByteArray("keep me"));
}

void TestDataRequests::bannerThatIsNoPicture()
{
    QTemporaryDir data;
    QVERIFY(writeFiles(data,
                       {{"banner.jpg", "<html>not a picture</html>"}, {"URL.txt", "https://example.com/"}}));
    DataServiceFixture service({"--data", data.path()});
    QVERIFY2(service.isReady(), qPrintable(service.errorText()));
    QTemporaryDir home;
    Seams s(service.base());
    s.state.gstrBannerPath = home.filePath(QStringLiteral("banner.jpg"));
    QImage old(3, 2, QImage::Format_RGB32);
    old.fill(Qt::red);
    s.banner.picture = old;

    DataRequests(s.requestContext()).ShowBanner();

    QCOMPARE(s.banner.loadedPaths.size(), 1);
    QCOMPARE(s.banner.picture, old);
    QVERIFY(!QFileInfo::exists(s.banner.loadedPaths.first()));
    QCOMPARE(s.state.gstrBannerURL, QStringLiteral("https://example.com/"));
}

void TestDataRequests::bannerDownloadFailure_data()
{
    QTest::addColumn<QStringList>("faults");
    // Short only for the row about running into it: on a loaded machine 2 MiB under Wine
    // outlasted half a second.
    QTest::addColumn<int>("deadlineMs");

    QTest::newRow("the banner is missing") << QStringList{"--status", "404"} << 30000;
    QTest::newRow("the banner stalls") << QStringList{"--stall"} << 500;
    QTest::newRow("the banner is over 2 MiB") << QStringList{"--oversize", "2097153"} << 30000;
}

// The banner and the link stay as they were, no error is shown, no text is emptied.
void TestDataRequests::bannerDownloadFailure()
{
    QFETCH(QStringList, faults);
    QFETCH(int, deadlineMs);

    DataServiceFixture service(faults + QStringList{"--fault-word", "banner"});
    QVERIFY2(service.isReady(), qPrintable(service.errorText()));
    QTemporaryDir home;
    Seams s(service.base());
    s.state.gstrBannerPath = home.filePath(QStringLiteral("banner.jpg"));
    s.state.gstrBannerURL = QStringLiteral("https://before.example.com/");
    DataRequests requests(s.requestContext());
    requests.fetch().setDeadlineMs(deadlineMs);

    requests.ShowBanner();

    QVERIFY(s.banner.loadedPaths.isEmpty());
    QCOMPARE(s.banner.shown, 0);
    QVERIFY(s.banner.cursor.isEmpty());
    QCOMPARE(s.state.gstrBannerURL, QStringLiteral("https://before.example.com/"));
    QVERIFY(s.bar.statTexts.isEmpty());
    QCOMPARE(s.dbg.text(DebugBox::rtfEstr), DebugDefaults::estrText());
    // The service writes its log as it reads the request, which may come after the fetch gave up.
    QTRY_COMPARE(service.logLines(), QStringList{"GET /lotto/banner.jpg HTTP/1.1"});
}

void TestDataRequests::bannerWithoutLink()
{
    QTemporaryDir data;
    QVERIFY(writeFiles(data, {{"banner.jpg", sample(QStringLiteral("banner.jpg"))}, {"URL.txt", ""}}));
    DataServiceFixture service({"--data", data.path()});
    QVERIFY2(service.isReady(), qPrintable(service.errorText()));
    Seams s(service.base());
    s.state.gstrBannerURL = QStringLiteral("https://before.example.com/");

    DataRequests(s.requestContext()).ShowBanner();

    QCOMPARE(s.banner.shown, 1);
    QCOMPARE(s.banner.picture.size(), QSize(468, 60));
    QCOMPARE(s.state.gstrBannerURL, QString());
    QVERIFY(s.banner.cursor.isEmpty());
}

// The window's session over a scripted panel: the requests and the banner step share one
// budget of web waiting, here made short.
void TestDataRequests::aSessionsBannerHasWhatTheRequestsLeft()
{
    // Every answer takes 3 s; a panel of a kind we do not know asks only what every panel asks.
    DataServiceFixture service({"--delay", "3000"});
    QVERIFY2(service.isReady(), qPrintable(service.errorText()));
    QTemporaryDir home;
    Seams s(service.base());
    s.panel.addressLetter = QStringLiteral("L");
    s.state.gstrBannerPath = home.filePath(QStringLiteral("banner.jpg"));
    s.link.replyFor = [](const QString &command) {
        return command == QLatin1String("SLPE") ? QStringLiteral("P0700000001OK")
                                                : QStringLiteral("V2016000001OK");
    };
    DataRequests requests(s.requestContext());
    const QStringList asked = requestLines(QStringLiteral("07"), QStringLiteral("0700000001"));
    const int budgetMs = 3000 * int(asked.size()) + 1000;
    requests.fetch().setDeadlineMs(budgetMs);
    Discovery discovery(s.ctx);
    UpdateSession session(s.ctx, discovery, requests);
    QElapsedTimer web;
    connect(&requests.fetch(), &WebFetch::transferState, this, [&web](int state) {
        if (state == 1 && !web.isValid())
            web.start();
    });

    QVERIFY(session.RunUpdateSession(s.panel).panelFound);
    const qint64 webMs = web.elapsed();

    // The requests took 3 s each; the picture, 3 s more had it a budget of its own, got the
    // last second.
    QCOMPARE(s.dbg.text(DebugBox::txtMsg), QString::fromUtf8(sample(QStringLiteral("MSG.txt"))));
    QTRY_COMPARE(service.logLines(), asked + QStringList{"GET /lotto/banner.jpg HTTP/1.1"});
    QCOMPARE(s.banner.shown, 0);
    QVERIFY2(webMs >= budgetMs - 100 && webMs < budgetMs + 1000,
             qPrintable(QStringLiteral("%1 ms for a budget of %2 ms").arg(webMs).arg(budgetMs)));
}

// A panel slow to take the draw spends no web time: the banner still has its share.
void TestDataRequests::aSessionsTimeAtThePanelIsNotTakenFromTheBanner()
{
    DataServiceFixture service;
    QVERIFY2(service.isReady(), qPrintable(service.errorText()));
    QTemporaryDir home;
    Seams s(service.base());
    s.panel.addressLetter = QStringLiteral("L");
    s.state.gstrBannerPath = home.filePath(QStringLiteral("banner.jpg"));
    const int budgetMs = 2000;
    bool busy = false;
    s.link.replyFor = [&busy, budgetMs](const QString &command) {
        if (command == QLatin1String("SLPE"))
            return QStringLiteral("P0200000001OK");
        if (command == QLatin1String("SLVE") || command == QLatin1String("SJVE"))
            return QStringLiteral("V2016000001OK");
        if (!busy) { // the first command of the draw: longer than the whole web budget
            busy = true;
            QTest::qWait(budgetMs + 500);
        }
        return QStringLiteral("OK");
    };
    DataRequests requests(s.requestContext());
    requests.fetch().setDeadlineMs(budgetMs);
    Discovery discovery(s.ctx);
    UpdateSession session(s.ctx, discovery, requests);

    QVERIFY(session.RunUpdateSession(s.panel).dataValid);

    QVERIFY(busy);
    const QStringList expected =
        requestLines(QStringLiteral("02"), QStringLiteral("0200000001")) +
        QStringList{"GET /lotto/banner.jpg HTTP/1.1",
                    requestLine(QStringLiteral("URL"), QStringLiteral("0200000001"))};
    QCOMPARE(service.logLines(), expected);
    QCOMPARE(s.banner.shown, 1);
    QCOMPARE(s.state.gstrBannerURL, QString::fromUtf8(sample(QStringLiteral("URL.txt"))));
}

QTEST_GUILESS_MAIN(TestDataRequests)
#include "tst_data_requests.moc"
