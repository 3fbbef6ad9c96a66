// `quib --update` end to end: the real program, the panel emulator on ptys mapped through
// the "Ports" settings, and the data service on 127.0.0.1 with the sample data.

#include "core/data_sets.h"
#include "crlf_lines.h"
#include "data_service_fixture.h"
#include "emulator_fixture.h"
#include "panel_on_com3.h"
#include "test_proxy.h"
#include "tls_front.h"
#include "update_run.h"

#include "session/session_parts.h"
#include "shell/update_command.h"

#include <QFile>
#include <QProcess>
#include <QSerialPort>
#include <QTest>

#include <csignal>

namespace {
const QString eol = outputLines({QString()}); // standard output's line end

// The rows the sample Estr.txt gives a panel under "L", end row as the kind wants it.
QStringList sampleDrawRows(const QString &endRow)
{
    return {"SLWD 033 16 03 E",
            "SLWR01  61 20 47 02 84 E",
            "SLWR02  36 08 63 77 15 E",
            "SLWR03  52 29 71 04 88 E",
            "SLWR04  13 70 41 56 09 E",
            "SLWR05  80 33 18 65 47 E",
            "SLWR06  27 58 90 11 39 E",
            "SLWR07  03 44 76 21 68 E",
            "SLWR08  85 12 50 34 07 E",
            "SLWR09  19 62 28 81 55 E",
            "SLWR10  72 05 37 89 24 E",
            "SLWR11  46 31 10 79 66 E",
            endRow};
}

QStringList sampleLateRows()
{
    return {
        "SLWT01  17 098 53 087 06 074 E", "SLWT02  42 112 25 091 69 078 E", "SLWT03  80 101 14 086 33 071 E",
        "SLWT04  07 134 60 095 48 082 E", "SLWT05  22 089 71 077 03 070 E", "SLWT06  64 121 05 099 40 085 E",
        "SLWT07  35 107 82 093 59 076 E", "SLWT08  90 118 46 084 28 073 E", "SLWT09  11 096 67 088 02 079 E",
        "SLWT10  54 127 31 090 16 081 E", "SLWT11  08 143 75 102 39 094 E", "SLWME"};
}

QString request(const QString &word, const QString &pwd)
{
    return QStringLiteral("GET /lotto/get1.php?what=%1&ver=2.3&pwd=%2 HTTP/1.1").arg(word, pwd);
}

// Without a window there is no banner step: neither the picture nor its link is asked for.
QStringList requests(const QStringList &words, const QString &pwd)
{
    QStringList log;
    for (const QString &w : words)
        log << request(w, pwd);
    return log;
}

const QString sessionStart =
    outputLines({"Controllo collegamento del pannello...", "Prelievo dati in corso..."});
const QString dataSent = outputLines({"Dati prelevati...", "invio al pannello in corso..."});
const QString sessionEnd = outputLines({"Fine aggiornamento pannello."});

const QString lottoDrawLines = outputLines({QStringLiteral("Concorso sul pannello Lotto: N°032 del 14/03"),
                                            QStringLiteral("Dati prelevati del concorso N°033 del 16/03")});

QString lottoLines(const QString &history)
{
    return lottoDrawLines + history + QStringLiteral("invio estrazione attuale in corso .............") + eol;
}
const QString historyLine = outputLines({"memorizzazione estrazione nello storico..."});
const QString lateLine = QStringLiteral("............") + eol;
const QString supeStored =
    outputLines({QStringLiteral("Concorso sul pannello Superenalotto: N°032 del 14/03"),
                 QStringLiteral("Dati prelevati del concorso N°33 del 16/03"),
                 QStringLiteral("Aggiornamento Superenalotto con memorizzazione..."), ".."});

// The sample Supe.txt for firmware from 2016, 10-digit amounts.
const QString supeBody2016 = QStringLiteral(
    "0331603\\r\\n07 19 34 52 68 85 41\\r\\n23\\r\\n0000000000\\r\\n0061234567\\r\\n0003821045\\r\\n"
    "0000035612\\r\\n0000002847\\r\\n0000000541\\r\\n0000000000\\r\\n0161234567\\r\\n0095526125\\r\\n"
    "0003561200\\r\\n0000284700\\r\\n0000010000\\r\\n0000001000\\r\\n0000000500\\r\\nE");
// The same for firmware before 2006-07-28: no Superstar, five prizes, no derived lines.
const QString supeBodyOld =
    QStringLiteral("0331603\\r\\n07 19 34 52 68 85 41\\r\\n0000000000\\r\\n0061234567\\r\\n"
                   "0003821045\\r\\n0000035612\\r\\n0000002847\\r\\nE");

// The log of a kind 05 session whose three downloads all failed for the same reason.
QString noDataArrived(const QString &reason)
{
    return sessionStart +
           outputLines({"connessione ad internet non presente...",
                        QStringLiteral("Aggiornamento incompleto: Lotto (%1), ritardatari (%1), "
                                       "Superenalotto (%1).")
                            .arg(reason)});
}

// The sample data folder with one data set replaced.
class DataFolder
{
public:
    DataFolder(const QString &word, const QByteArray &text)
    {
        const QDir sample(DataServiceFixture::sampleDir());
        for (const QString &name : sample.entryList(QDir::Files))
            QFile::copy(sample.filePath(name), m_dir.filePath(name));
        QFile file(m_dir.filePath(word + QStringLiteral(".txt")));
        m_ok = m_dir.isValid() && file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
               file.write(text) == text.size();
    }
    bool isValid() const { return m_ok; }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    bool m_ok = false;
};

QByteArray sampleText(const QString &word)
{
    QFile file(DataServiceFixture::sampleDir() + QLatin1Char('/') + word + QStringLiteral(".txt"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestUpdateCommand : public QObject
{
    Q_OBJECT

private slots:
    void lottoAndSuperenalottoPanelFoundAtOnce();
    void panelFoundOnlyInTheSecondAttempt();
    void noPanelAnywhere();
    void panelKinds_data();
    void panelKinds();
    void serviceDown();
    void throughAProxy_data();
    void throughAProxy();
    void serviceWithAnEndlessHeader();
    void aSilentServiceHoldsTheRunForOneBudget();
    void aReaderThatGoesAwayEndsNothing();
    void refusedRowStopsOnlyItsUpdater();
    void unplugDuringTheDrawRows();
    void malformedDataSets_data();
    void malformedDataSets();
    void aDataSetThatFailedIsAFailure();
    void aHalvedSuperenalottoReplyIsNotWritten();
    void theVerdictNamesEachMissingDataSet_data();
    void theVerdictNamesEachMissingDataSet();
    void aSignalLetsTheDataSetInFlightFinish_data();
    void aSignalLetsTheDataSetInFlightFinish();
    void ifNeededWritesOnlyWhatIsNew();
    void aRecordThatCannotBeWrittenIsAFailure();
    void aSecondQuibFindsThePortBusy();
    void listPortsSendsNothing();
    void crossedRepliesAreNoAnswers();
    void commandLineWithoutAnUpdate_data();
    void commandLineWithoutAnUpdate();
};

void TestUpdateCommand::lottoAndSuperenalottoPanelFoundAtOnce()
{
    PanelOnCom3 rig;
    QVERIFY2(rig.isReady(), qPrintable(rig.errorText()));

    const UpdateRun run = rig.quib.run();
    QVERIFY(run.finished);
    QCOMPARE(run.out, sessionStart + dataSent + lottoLines(historyLine) + lateLine + supeStored + sessionEnd);
    QCOMPARE(run.err, QString());
    QCOMPARE(run.exitCode, 0);
    const QStringList expected = QStringList({"SLPE", "SLVE", "SJVE", "SLRDE", "SLWZE"}) +
                                 sampleDrawRows("SLWY00E") + sampleLateRows() +
                                 QStringList({"SJR00E", "SJW N0 " + supeBody2016, "SJWME"});
    QCOMPARE(rig.panel.transcriptLines(), expected);
    QCOMPARE(rig.service.logLines(), requests(dataRequestWords("05"), "0588000204"));
    // The quick check answered: no scan, so "AddrPanel" stays as it was; the port is kept.
    QCOMPARE(rig.quib.storedSetting("Settings/AddrPanel"), QStringLiteral("L"));
    QCOMPARE(rig.quib.storedSetting("Settings/COMport"), QStringLiteral("3"));
}

void TestUpdateCommand::panelFoundOnlyInTheSecondAttempt()
{
    // COM1 holds a panel that never answers, so each scan spends seconds there; COM2 is
    // absent; the real panel's port appears only once the second attempt has begun.
    EmulatorFixture silent1({"--silent"});
    EmulatorFixture panel(behind);
    QVERIFY(silent1.isReady() && panel.isReady());
    DataServiceFixture service;
    QVERIFY(service.isReady());
    UpdateCommand quib;
    QTemporaryDir links;
    const QString com3 = links.filePath(QStringLiteral("COM3"));
    quib.settings = {
        {"Settings/COMport", "1"}, {"Settings/AddrPanel", "L"}, {"Settings/ServiceBase", service.base()}};
    quib.ports[1] = silent1.slavePath();
    quib.ports[3] = com3;

    bool plugged = false;
    const UpdateRun run = quib.run(240000, [&](const QString &out) {
        if (!plugged && out.startsWith(QStringLiteral("Controllo collegamento del pannello...."))) {
            plugged = QFile::link(panel.slavePath(), com3);
        }
    });
    QVERIFY(plugged);
    QVERIFY(run.finished);
    QCOMPARE(run.out, outputLines({"Controllo collegamento del pannello....", "Prelievo dati in corso..."}) +
                          dataSent + lottoLines(historyLine) + lateLine + supeStored + sessionEnd);
    QCOMPARE(run.exitCode, 0);
    // Found by the scan's first trial on COM3: the letter is saved, and so is the port.
    QCOMPARE(panel.transcriptLines().mid(0, 3), QStringList({"SLPE", "SLVE", "SJVE"}));
    QCOMPARE(quib.storedSetting("Settings/AddrPanel"), QStringLiteral("L"));
    QCOMPARE(quib.storedSetting("Settings/COMport"), QStringLiteral("3"));
}

void TestUpdateCommand::noPanelAnywhere()
{
    DataServiceFixture service;
    QVERIFY(service.isReady());
    UpdateCommand quib;
    quib.settings = {{"Settings/ServiceBase", service.base()}};

    const UpdateRun run = quib.run();
    QVERIFY(run.finished);
    QCOMPARE(run.out, QStringLiteral("Controllo collegamento del pannello....") + eol +
                          QStringLiteral("Impossibile comunicare con il pannello!") + eol);
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(service.logLines(), QStringList());
    QVERIFY(!quib.hasStoredSetting("Settings/AddrPanel"));
    QCOMPARE(quib.storedSetting("Settings/COMport"), QStringLiteral("15"));
    qInfo("two scans over 15 absent ports: %lld ms for the whole process", run.wallMs);
}

void TestUpdateCommand::panelKinds_data()
{
    QTest::addColumn<QStringList>("panelArgs");
    QTest::addColumn<QString>("addrPanel");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QStringList>("transcript");
    QTest::addColumn<QString>("kind"); // whose request words it gets
    QTest::addColumn<int>("exitCode");

    const QString start = sessionStart + dataSent;
    QTest::newRow("kind 02 gets the draw only, without history commands")
        << (QStringList{"--number", "0288000001"} + behind) << "L"
        << start + lottoLines(historyLine) + sessionEnd
        << QStringList({"SLPE", "SLVE", "SJVE", "SLRDE"}) + sampleDrawRows("SLWME") << "02" << 0;

    QTest::newRow("kind 03 without letter is found by the fourth trial and gets the old layout")
        << (QStringList{"--number", "0300000009", "--letter", "none", "--answer", "SPE"} + behind) << ""
        << start + supeStored + sessionEnd
        << QStringList{"SLPE", "SLRPRE", "SJPE", "SRPRE", "SPE", "SJR01E", "SW N0 " + supeBodyOld, "SWME"}
        << "03" << 0;

    QTest::newRow("kind 45 without a Superenalotto version skips the Superenalotto")
        << (QStringList{"--number", "4500000001", "--supe-version", ""} + behind) << "L"
        << start + lottoLines(historyLine) + lateLine + sessionEnd
        << QStringList({"SLPE", "SLVE", "SJVE", "SJVE", "SLRDE", "SLWNE", "SLWZE"}) +
               sampleDrawRows("SLWY00E") + sampleLateRows()
        << "45" << 0;

    QTest::newRow("an unknown kind gets nothing but the closing lines")
        << (QStringList{"--number", "0700000001"} + behind) << "L" << start + sessionEnd
        << QStringList{"SLPE", "SLVE", "SJVE"} << "07" << 0;
}

void TestUpdateCommand::panelKinds()
{
    QFETCH(QStringList, panelArgs);
    QFETCH(QString, addrPanel);
    QFETCH(QString, out);
    QFETCH(QStringList, transcript);
    QFETCH(QString, kind);
    QFETCH(int, exitCode);

    // The panel hangs on COM2; the remembered port is COM1.
    EmulatorFixture panel(panelArgs);
    QVERIFY2(panel.isReady(), qPrintable(panel.errorText()));
    DataServiceFixture service;
    QVERIFY(service.isReady());
    UpdateCommand quib;
    quib.settings = {{"Settings/COMport", addrPanel.isEmpty() ? "1" : "2"},
                     {"Settings/ServiceBase", service.base()}};
    if (!addrPanel.isEmpty())
        quib.settings["Settings/AddrPanel"] = addrPanel;
    quib.ports[2] = panel.slavePath();

    const UpdateRun run = quib.run();
    QVERIFY(run.finished);
    QCOMPARE(run.out, out);
    QCOMPARE(panel.transcriptLines(), transcript);
    const QString number = panelArgs.at(panelArgs.indexOf("--number") + 1);
    QCOMPARE(service.logLines(), requests(dataRequestWords(kind), number));
    QCOMPARE(run.exitCode, exitCode);
    if (addrPanel.isEmpty()) {
        // Found by the scan under the empty letter: that is what is saved.
        QVERIFY(quib.hasStoredSetting("Settings/AddrPanel"));
        QCOMPARE(quib.storedSetting("Settings/AddrPanel"), QString());
    }
    QCOMPARE(quib.storedSetting("Settings/COMport"), QStringLiteral("2"));
}

void TestUpdateCommand::serviceDown()
{
    PanelOnCom3 rig;
    QVERIFY2(rig.isReady(), qPrintable(rig.errorText()));
    rig.service.stop();
    // Port 1 on loopback: nobody listens there.
    rig.quib.settings["Settings/ServiceBase"] = QStringLiteral("http://127.0.0.1:1/lotto");

    const UpdateRun run = rig.quib.run();
    QVERIFY(run.finished);
    QCOMPARE(run.out, noDataArrived(QStringLiteral("errore 1: Connection refused")));
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(rig.panel.transcriptLines(), QStringList({"SLPE", "SLVE", "SJVE"}));
}

void TestUpdateCommand::throughAProxy_data()
{
    QTest::addColumn<QString>("variable");
    QTest::addColumn<QString>("credentials"); // in the proxy's address
    QTest::addColumn<QString>("scheme");      // of the service
    QTest::addColumn<QString>("failure");     // empty: the whole update succeeds

    QTest::newRow("plain HTTP through http_proxy goes in absolute form") << "http_proxy"
                                                                         << ""
                                                                         << "http"
                                                                         << "";
    QTest::newRow("the credentials in http_proxy are sent, never shown") << "http_proxy"
                                                                         << "shop:s3cret-w0rd@"
                                                                         << "http"
                                                                         << "";
    QTest::newRow("a proxy that wants credentials is named in the error")
        << "http_proxy"
        << ""
        << "http"
        << "errore 105: il proxy %1 chiede utente e password (407): scriverli nell'indirizzo del proxy, come "
           "http://utente:password@%1";
    // The program trusts only the system's CAs: the test CA's certificate is refused.
    QTest::newRow("HTTPS through https_proxy is a CONNECT to the origin")
        << "https_proxy"
        << ""
        << "https"
        << "errore 6: SSL handshake failed: The issuer certificate of a locally looked up certificate could "
           "not be found";
}

// The service under a name only the proxy reaches; the proxy refuses CONNECT to port 80.
void TestUpdateCommand::throughAProxy()
{
    QFETCH(QString, variable);
    QFETCH(QString, credentials);
    QFETCH(QString, scheme);
    QFETCH(QString, failure);

    PanelOnCom3 rig;
    QVERIFY2(rig.isReady(), qPrintable(rig.errorText()));
    TlsFront front(QStringLiteral("good.pem"), rig.service.port());
    QVERIFY2(front.isReady(), qPrintable(front.errorText()));
    TestProxy proxy;
    proxy.httpUpstream = rig.service.port();
    proxy.tlsUpstream = front.port();
    if (!credentials.isEmpty() || failure.startsWith(QLatin1String("errore 105")))
        proxy.requiredAuthorization = "Basic " + QByteArray("shop:s3cret-w0rd").toBase64();
    rig.quib.environment[variable] = QStringLiteral("http://") + credentials + proxy.address();
    rig.quib.settings["Settings/ServiceBase"] = scheme + QStringLiteral("://quib-data.test/lotto");

    const UpdateRun run = rig.quib.run();
    QVERIFY(run.finished);
    const QStringList words = dataRequestWords(QStringLiteral("05"));
    if (failure.isEmpty()) {
        QCOMPARE(run.out,
                 sessionStart + dataSent + lottoLines(historyLine) + lateLine + supeStored + sessionEnd);
        QCOMPARE(run.err, QString());
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(rig.panel.transcriptLines().size(), 5 + 13 + 12 + 3);
        QList<QByteArray> absolute;
        for (const QString &line : requests(words, "0588000204"))
            absolute << line.toLatin1().replace("GET /", "GET http://quib-data.test/");
        QCOMPARE(proxy.requestLines(), absolute);
        QCOMPARE(rig.service.logLines(), requests(words, "0588000204"));
        QCOMPARE(proxy.leakedAuthorizations(), 0);
    } else {
        QCOMPARE(run.out, noDataArrived(failure.contains(QLatin1String("%1")) ? failure.arg(proxy.address())
                                                                              : failure));
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(rig.panel.transcriptLines(), QStringList({"SLPE", "SLVE", "SJVE"}));
        QCOMPARE(rig.service.logLines(), QStringList());
        if (scheme == QLatin1String("https"))
            QCOMPARE(proxy.requestLines(), QList<QByteArray>(dataRequestWords(QStringLiteral("05")).size(),
                                                             "CONNECT quib-data.test:443 HTTP/1.1"));
    }
    for (const QString &secret :
         {QStringLiteral("s3cret"), QString::fromLatin1(QByteArray("shop:s3cret-w0rd").toBase64())}) {
        QVERIFY(!run.out.contains(secret));
        QVERIFY(!run.err.contains(secret));
    }
}

// Every reply is one header line that never ends, sent at full speed: each request fails on
// the header bound, so the run ends as with a service that is down, and CPU stays low.
void TestUpdateCommand::serviceWithAnEndlessHeader()
{
    PanelOnCom3 rig({}, {"--endless-header"});
    QVERIFY2(rig.isReady(), qPrintable(rig.errorText()));

    const int deadlineMs = 60000; // one request's, as quib uses it
    const UpdateRun run = rig.quib.run(deadlineMs + 10000);
    QVERIFY2(run.finished, qPrintable(QStringLiteral("still running after %1 ms").arg(run.wallMs)));
    QVERIFY2(run.cpuSeconds < 5, qPrintable(QStringLiteral("%1 s of CPU").arg(run.cpuSeconds)));
    QCOMPARE(run.out, noDataArrived(QStringLiteral("errore 399: Reply header larger than 65536 bytes")));
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(rig.panel.transcriptLines(), QStringList({"SLPE", "SLVE", "SJVE"}));
    // Each request went out and failed on its own, all in the same words: told once.
    QCOMPARE(rig.service.logLines(), requests(dataRequestWords("05"), "0588000204"));
    QVERIFY2(run.err.startsWith(QLatin1String("Quib: errore (")) && run.err.count(QLatin1Char('\n')) == 1,
             qPrintable(run.err));
    qInfo("%lld ms, %.2f s of CPU", run.wallMs, run.cpuSeconds);
}

// The service takes the request and never answers: the first request has the whole budget,
// the others fail at once without going out, and the run says why once. The command runs
// in-process with a budget of seconds instead of its minute, which it is shown to have.
void TestUpdateCommand::aSilentServiceHoldsTheRunForOneBudget()
{
    PanelOnCom3 rig({}, {"--delay", "3600000"});
    QVERIFY2(rig.isReady(), qPrintable(rig.errorText()));
    const int budgetMs = 2000;
    int shippedBudgetMs = 0;
    setUpdateCommandPartsHook([&](SessionParts &parts) {
        shippedBudgetMs = parts.requests.fetch().deadlineMs();
        parts.requests.fetch().setDeadlineMs(budgetMs);
    });
    const UpdateRun run = rig.quib.runHere([] { return runUpdateCommand({}); });
    setUpdateCommandPartsHook({});

    QCOMPARE(shippedBudgetMs, 60000);
    qInfo("%lld ms", run.wallMs);
    QVERIFY2(run.wallMs >= budgetMs && run.wallMs < budgetMs + 5000,
             qPrintable(QStringLiteral("%1 ms").arg(run.wallMs)));
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.err, QStringLiteral("Quib: errore (4 : Operation timed out after 2 s)\n"));
    QCOMPARE(run.out, noDataArrived(QStringLiteral("errore 4: Operation timed out after 2 s")));
    QCOMPARE(rig.service.logLines(), requests({"Estr"}, "0588000204"));
    QCOMPARE(rig.panel.transcriptLines(), QStringList({"SLPE", "SLVE", "SJVE"}));
}

// `quib --update | head -c 10`: the reader is gone long before the session ends; the panel
// still gets everything, the run ends as it deserves and its record is kept.
void TestUpdateCommand::aReaderThatGoesAwayEndsNothing()
{
    PanelOnCom3 rig;
    QVERIFY2(rig.isReady(), qPrintable(rig.errorText()));
    UpdateCommand &quib = rig.quib;
    quib.outputReaderBytes = 10;
    QStringList sentWhenTheReaderLeft{QStringLiteral("none yet")};
    const UpdateRun run = quib.run(240000, [&](const QString &out) {
        if (out.size() >= 10)
            sentWhenTheReaderLeft = rig.panel.transcriptLines();
    });
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 0); // -1 when a signal ended it
    QCOMPARE(run.out, QStringLiteral("Controllo "));
    // The session still had lines to write after the reader left: the last draw was not out yet.
    QVERIFY2(!sentWhenTheReaderLeft.contains(QStringLiteral("SJWME")),
             qPrintable(sentWhenTheReaderLeft.join(QLatin1Char('|'))));
    const QStringList expected = QStringList({"SLPE", "SLVE", "SJVE", "SLRDE", "SLWZE"}) +
                                 sampleDrawRows("SLWY00E") + sampleLateRows() +
                                 QStringList({"SJR00E", "SJW N0 " + supeBody2016, "SJWME"});
    QCOMPARE(rig.panel.transcriptLines(), expected);
    QCOMPARE(run.err, QString());
    QCOMPARE(quib.storedSetting("Settings/COMport"), QStringLiteral("3"));

    quib.outputReaderBytes = -1;
    quib.arguments = {QStringLiteral("--status")};
    quib.writeSettings = false;
    const UpdateRun status = quib.run();
    QCOMPARE(status.exitCode, 0);
    QVERIFY2(status.out.contains(QStringLiteral("Esito: scritto\nPannello: 0588000204\n")),
             qPrintable(status.out));
}

void TestUpdateCommand::refusedRowStopsOnlyItsUpdater()
{
    // Command 10 is the row of wheel 04 (after SLPE, SLVE, SJVE, SLRDE, SLWZE, WD and 3 rows).
    PanelOnCom3 rig({"--error-on", "10"});
    QVERIFY2(rig.isReady(), qPrintable(rig.errorText()));

    const UpdateRun run = rig.quib.run();
    QVERIFY(run.finished);
    const QString lotto = lottoDrawLines + historyLine +
                          QStringLiteral("invio estrazione attuale in corso ....Errore alla riga  4") + eol;
    QCOMPARE(run.out, sessionStart + dataSent + lotto + lateLine + supeStored + sessionEnd +
                          outputLines({"Aggiornamento incompleto: Lotto (riga 4 rifiutata dal pannello)."}));
    QCOMPARE(run.err,
             QStringLiteral("Quib: Impossibile completare l'aggiornamento del pannello Estrazioni\n"));
    QCOMPARE(run.exitCode, 1);
    const QStringList sent = rig.panel.transcriptLines();
    QCOMPARE(sent.mid(0, 10),
             QStringList({"SLPE", "SLVE", "SJVE", "SLRDE", "SLWZE"}) + sampleDrawRows("").mid(0, 5));
    QCOMPARE(sent.mid(10), sampleLateRows() + QStringList({"SJR00E", "SJW N0 " + supeBody2016, "SJWME"}));
}

void TestUpdateCommand::unplugDuringTheDrawRows()
{
    // The line goes dead on command 9, the row of wheel 03, which gets no answer.
    PanelOnCom3 rig({"--hangup-after", "9"});
    QVERIFY2(rig.isReady(), qPrintable(rig.errorText()));

    const UpdateRun run = rig.quib.run();
    QVERIFY(run.finished);
    const QString lotto = lottoDrawLines + historyLine +
                          QStringLiteral("invio estrazione attuale in corso ...Errore alla riga  3") + eol;
    // The later updaters find no port to open and say so.
    const QString noPort = QStringLiteral("Impossibile aprire la porta COM3: nessun dato inviato.") + eol;
    QCOMPARE(
        run.out,
        sessionStart + dataSent + lotto + noPort + noPort + sessionEnd +
            outputLines({"Aggiornamento incompleto: Lotto (riga 3 senza risposta dal pannello), "
                         "ritardatari (porta COM3 non apribile), Superenalotto (porta COM3 non apribile)."}));
    QCOMPARE(run.err,
             QStringLiteral("Quib: Impossibile completare l'aggiornamento del pannello Estrazioni\n"));
    QCOMPARE(run.exitCode, 1);
    // A spinning error handler would burn the whole wait; a sound one hardly any CPU.
    QVERIFY2(run.cpuSeconds < 0.5 * double(run.wallMs) / 1000.0,
             qPrintable(QStringLiteral("cpu %1 s over %2 ms").arg(run.cpuSeconds).arg(run.wallMs)));
}

void TestUpdateCommand::malformedDataSets_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("sent"); // after the identification, as the transcript shows them
    QTest::addColumn<QString>("logLine");  // a line the progress log must hold
    QTest::addColumn<QString>("err");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("verdict"); // the log's last line after "Fine", if any

    const QString estrFailure =
        QStringLiteral("Quib: Impossibile completare l'aggiornamento del pannello Estrazioni\n");
    const QStringList draw = QStringList{"SLRDE", "SLWZE"} + sampleDrawRows("SLWY00E");
    const QStringList supe{"SJR00E", "SJW N0 " + supeBody2016, "SJWME"};

    QTest::newRow("a draw without its date line sends nothing of the draw")
        << "Estr" << QByteArray(sampleText("Estr")).replace("data:2024/03/16\r\n", "")
        << sampleLateRows() + supe << "Errore alla riga  0" << estrFailure << 1
        << "Aggiornamento incompleto: Lotto (dati non validi alla riga 0).";
    QStringList blanks = draw;
    blanks[2 + 8] = "SLWR08  04 14 24 34 84 E";
    QTest::newRow("blanks around the numbers of a wheel are not part of them")
        << "Estr" << QByteArray(sampleText("Estr")).replace("Roma:85,12,50,34,7", "Roma: 4, 14 ,24,34,84 ")
        << blanks + sampleLateRows() + supe << "invio estrazione attuale in corso ............." << QString()
        << 0 << QString();
    QTest::newRow("a wheel that is not all numbers sends nothing of the draw")
        << "Estr" << QByteArray(sampleText("Estr")).replace("Roma:85,12,50,34,7", "Roma:85,12,5O,34,7")
        << sampleLateRows() + supe << "Errore alla riga  8" << estrFailure << 1
        << "Aggiornamento incompleto: Lotto (dati non validi alla riga 8).";
    QTest::newRow("a refused wheel replaced by a later line is still a failure")
        << "Estr"
        << "Bari:1,2\r\n" + sampleText("Estr") << draw + sampleLateRows() + supe
        << "invio estrazione attuale in corso ............."
        << QStringLiteral("Quib: ERRORE: dati insufficienti sulla ruota n.01!\n") << 1
        << "Aggiornamento incompleto: Lotto (dati insufficienti sulla ruota n.01).";
    QTest::newRow("late numbers with a delay missing send none of them")
        << "Rita"
        << QByteArray(sampleText("Rita")).replace("Roma:90,118,46,84,28,73", "Roma:90,118,46,84,28,")
        << draw + supe << "Errore alla riga  8"
        << QStringLiteral("Quib: Impossibile completare l'aggiornamento del pannello Ritardatari\n") << 1
        << "Aggiornamento incompleto: ritardatari (dati non validi alla riga 8).";
    QTest::newRow("leading zeros are not part of an amount")
        << "Supe" << QByteArray(sampleText("Supe")).replace("premio4:356,12", "premio4:0000000356,12")
        << draw + sampleLateRows() + supe << "Aggiornamento Superenalotto con memorizzazione..." << QString()
        << 0 << QString();
    QTest::newRow("a Superenalotto draw without its Superstar sends nothing of it")
        << "Supe" << QByteArray(sampleText("Supe")).replace("Superstar:23\r\n", "") << draw + sampleLateRows()
        << "Errore alla riga  1"
        << QStringLiteral("Quib: Impossibile completare l'aggiornamento del pannello Superenalotto\n") << 1
        << "Aggiornamento incompleto: Superenalotto (dati non validi alla riga 1).";
}

void TestUpdateCommand::malformedDataSets()
{
    QFETCH(QString, word);
    QFETCH(QByteArray, text);
    QFETCH(QStringList, sent);
    QFETCH(QString, logLine);
    QFETCH(QString, err);
    QFETCH(int, exitCode);
    QFETCH(QString, verdict);

    DataFolder data(word, text);
    QVERIFY(data.isValid());
    PanelOnCom3 rig({}, {"--data", data.path()});
    QVERIFY2(rig.isReady(), qPrintable(rig.errorText()));
    EmulatorFixture &panel = rig.panel;
    UpdateCommand &quib = rig.quib;

    const UpdateRun run = quib.run();
    QVERIFY(run.finished);
    QCOMPARE(panel.transcriptLines().mid(0, 3), (QStringList{"SLPE", "SLVE", "SJVE"}));
    QCOMPARE(panel.transcriptLines().mid(3), sent);
    QVERIFY2(run.out.split(eol).contains(logLine), qPrintable(run.out));
    QVERIFY2(run.out.endsWith(sessionEnd + (verdict.isEmpty() ? QString() : verdict + eol)),
             qPrintable(run.out));
    QCOMPARE(run.err, err);
    QCOMPARE(run.exitCode, exitCode);
}

// Kind 05 with the draw refused by the service: the Superenalotto text still passes the data
// check, the Lotto part sends nothing, and the run says why and fails.
void TestUpdateCommand::aDataSetThatFailedIsAFailure()
{
    PanelOnCom3 rig({}, {"--status", "500", "--fault-word", "Estr"});
    QVERIFY2(rig.isReady(), qPrintable(rig.errorText()));
    UpdateCommand &quib = rig.quib;

    const UpdateRun run = quib.run();
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.err, QStringLiteral("Quib: errore (500 : Internal Server Error)\n"));
    QVERIFY2(!run.out.contains(QLatin1String("errore (")), qPrintable(run.out)); // stdout is the log
    QCOMPARE(run.out, sessionStart + dataSent + lateLine + supeStored + sessionEnd +
                          outputLines({"Aggiornamento incompleto: Lotto (errore 500)."}));
    quib.arguments = {QStringLiteral("--status")};
    quib.writeSettings = false;
    const UpdateRun status = quib.run();
    QCOMPARE(status.exitCode, 1);
    QVERIFY2(status.out.contains(QLatin1String("Esito: dati incompleti\n")), qPrintable(status.out));
    QVERIFY2(status.out.contains(QLatin1String("Non scritti: Lotto (errore 500)\n")), qPrintable(status.out));
}

// The Superenalotto reply runs to the close and is reset halfway: what came is not a data
// set, so no prize goes to the panel as zeros, and the run fails naming it.
void TestUpdateCommand::aHalvedSuperenalottoReplyIsNotWritten()
{
    PanelOnCom3 rig({}, {"--no-length", "--reset", "--fault-word", "Supe"});
    QVERIFY2(rig.isReady(), qPrintable(rig.errorText()));
    const UpdateRun run = rig.quib.run();
    QVERIFY(run.finished);
    const QString why = QStringLiteral("errore 2: Connection reset before the end of a reply without length");
    QCOMPARE(run.err, QStringLiteral(
                          "Quib: errore (2 : Connection reset before the end of a reply without length)\n"));
    const QStringList log = run.out.split(eol);
    QCOMPARE(log.value(log.size() - 2), QStringLiteral("Aggiornamento incompleto: Lotto (scartato per %1 su "
                                                       "Superenalotto), ritardatari (scartato per %1 su "
                                                       "Superenalotto), Superenalotto (%1).")
                                            .arg(why));
    QCOMPARE(rig.panel.transcriptLines(), (QStringList{"SLPE", "SLVE", "SJVE"})); // no row, no zero prize
    QCOMPARE(run.exitCode, 1);
}

void TestUpdateCommand::theVerdictNamesEachMissingDataSet_data()
{
    QTest::addColumn<QStringList>("panelArgs");
    QTest::addColumn<QStringList>("serviceArgs");
    QTest::addColumn<QString>("word"); // a data set replaced in the service's folder, if any
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("verdict");

    QTest::newRow("a failed download empties the draw that came before it")
        << QStringList() << QStringList{"--status", "500", "--fault-word", "Rita"} << QString()
        << QByteArray() << "Lotto (scartato per errore 500 su ritardatari), ritardatari (errore 500)";
    QTest::newRow("a row the panel refused") << QStringList{"--error-on", "22"} << QStringList() << QString()
                                             << QByteArray() << "ritardatari (riga 4 rifiutata dal pannello)";
    QTest::newRow("the whole-set check") << QStringList() << QStringList() << "Supe"
                                         << QByteArray(sampleText("Supe")).replace("Numeri:", "Numeri:7,x,")
                                         << "Superenalotto (dati non validi alla riga 1)";
    QTest::newRow("no port for the data sets after a lost line")
        << QStringList{"--hangup-after", "19"} << QStringList() << QString() << QByteArray()
        << "ritardatari (riga 1 senza risposta dal pannello), Superenalotto (porta COM3 non apribile)";
    QTest::newRow("a web page where a data set should be")
        << QStringList() << QStringList() << "Rita"
        << QByteArray("<html><body>Accedi alla rete Wi-Fi</body></html>\r\n")
        << "ritardatari (risposta senza dati)";
}

// Whatever kept a data set off the panel, the last line of the log names it and why, the
// run fails, and --status says the same.
void TestUpdateCommand::theVerdictNamesEachMissingDataSet()
{
    QFETCH(QStringList, panelArgs);
    QFETCH(QStringList, serviceArgs);
    QFETCH(QString, word);
    QFETCH(QByteArray, text);
    QFETCH(QString, verdict);

    DataFolder data(word.isEmpty() ? QStringLiteral("unused") : word, text);
    QVERIFY(data.isValid());
    PanelOnCom3 rig(panelArgs, serviceArgs + QStringList{"--data", data.path()});
    QVERIFY2(rig.isReady(), qPrintable(rig.errorText()));
    const UpdateRun run = rig.quib.run();
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 1);
    const QStringList log = run.out.split(eol);
    QCOMPARE(log.constLast(), QString()); // ended by CR LF
    QCOMPARE(log.value(log.size() - 2),
             QStringLiteral("Aggiornamento incompleto: ") + verdict + QLatin1Char('.'));
    QCOMPARE(log.value(log.size() - 3), QStringLiteral("Fine aggiornamento pannello."));

    rig.quib.arguments = {QStringLiteral("--status")};
    rig.quib.writeSettings = false;
    const UpdateRun status = rig.quib.run(30000);
    QCOMPARE(status.exitCode, 1);
    QVERIFY2(status.out.contains(QStringLiteral("Non scritti: ") + verdict + QLatin1Char('\n')),
             qPrintable(status.out));
}

void TestUpdateCommand::aSignalLetsTheDataSetInFlightFinish_data()
{
    QTest::addColumn<int>("signalsSent");
    QTest::newRow("one signal: the draw is finished, nothing after it") << 1;
    QTest::newRow("two signals: stopped after the row in flight") << 2;
    QTest::newRow("killed: no chance to say anything") << 0;
}

// A stop during the draw rows, then the next --if-needed run: whatever the first left cut is
// written again, although the panel already answers with the new draw.
void TestUpdateCommand::aSignalLetsTheDataSetInFlightFinish()
{
    QFETCH(int, signalsSent);
    // Slow replies, so the signals land while the draw rows go out.
    PanelOnCom3 rig({"--delay", "150"});
    QVERIFY2(rig.isReady(), qPrintable(rig.errorText()));
    UpdateCommand &quib = rig.quib;
    quib.arguments = {QStringLiteral("--update"), QStringLiteral("--if-needed")};
    const QString rowsLine = QStringLiteral("invio estrazione attuale in corso ");
    int sent = 0;
    const UpdateRun run = quib.run(240000, [&](const QString &out) {
        const qsizetype at = out.indexOf(rowsLine);
        const qsizetype dots = at < 0 ? 0 : out.mid(at + rowsLine.size()).count(QLatin1Char('.'));
        // Each signal only once the one before it was taken in: a row acknowledged since.
        if (dots >= 3 + sent && sent < std::max(signalsSent, 1)) {
            ::kill(pid_t(quib.pid()), signalsSent == 0 ? SIGKILL : SIGTERM);
            ++sent;
        }
    });
    QVERIFY(run.finished);
    const QStringList draw =
        QStringList{"SLPE", "SLVE", "SJVE", "SLRDE", "SLWZE"} + sampleDrawRows("SLWY00E");
    const QStringList transcript = rig.panel.transcriptLines();
    const QString interruptedLines =
        outputLines({"Aggiornamento interrotto.", "Aggiornamento incompleto: ritardatari (interrotto), "
                                                  "Superenalotto (interrotto)."});
    if (signalsSent == 1) {
        QCOMPARE(run.exitCode, 128 + SIGTERM);
        QCOMPARE(transcript, draw);
        QCOMPARE(run.out, sessionStart + dataSent + lottoLines(historyLine) + interruptedLines);
    } else {
        QVERIFY2(transcript.size() < draw.size() - 1, qPrintable(transcript.join(QLatin1Char('|'))));
        QCOMPARE(transcript, draw.mid(0, transcript.size()));
        if (signalsSent == 2) {
            QCOMPARE(run.exitCode, 128 + SIGTERM);
            const QStringList log = run.out.split(eol);
            QCOMPARE(log.value(log.size() - 3), QStringLiteral("Aggiornamento interrotto."));
            QCOMPARE(log.value(log.size() - 2),
                     QStringLiteral("Aggiornamento incompleto: Lotto (interrotto alla riga %1), ritardatari "
                                    "(interrotto), Superenalotto (interrotto).")
                         .arg(transcript.size() - 6)); // the last row sent is the one cut
            QVERIFY2(!run.out.contains(QLatin1String("Errore alla riga")), qPrintable(run.out));
        }
    }
    QCOMPARE(quib.storedSetting("Settings/COMport"), QStringLiteral("3"));
    QCOMPARE(run.err, QString());

    const auto status = [&quib] {
        quib.arguments = {QStringLiteral("--status")};
        quib.writeSettings = false;
        const UpdateRun shown = quib.run(30000);
        quib.arguments = {QStringLiteral("--update"), QStringLiteral("--if-needed")};
        quib.writeSettings = true;
        return shown;
    };
    const UpdateRun shown = status();
    QCOMPARE(shown.exitCode, 1);
    QVERIFY2(shown.out.contains(signalsSent == 0 ? QStringLiteral("Esito: interrotto (il processo ")
                                                 : QStringLiteral("Esito: interrotto\n")),
             qPrintable(shown.out));

    // The panel now answers with the new draw: only the record tells what is missing.
    const qsizetype before = transcript.size();
    const UpdateRun next = quib.run();
    QCOMPARE(next.exitCode, 0);
    const QStringList again = rig.panel.transcriptLines().mid(before);
    const QStringList lateAndSupe =
        sampleLateRows() + QStringList({"SJR00E", "SJW N0 " + supeBody2016, "SJWME"});
    // On a loaded machine a slow identification reply may cost a fallback query; what is
    // written after the draw query is what counts.
    const qsizetype query = again.indexOf(QStringLiteral("SLRDE"));
    QVERIFY2(query >= 3, qPrintable(again.join(QLatin1Char('|'))));
    for (const QString &command : again.mid(0, query))
        QVERIFY2(QStringList({"SLPE", "SLRPRE", "SLVE", "SJVE"}).contains(command),
                 qPrintable(again.join(QLatin1Char('|'))));
    if (signalsSent == 1) {
        QCOMPARE(again.mid(query), QStringList({"SLRDE"}) + lateAndSupe);
        QVERIFY(next.out.contains(QStringLiteral("Estrazione del Lotto N°033 del 16/03 già sul pannello")));
    } else {
        // The same draw again: no history store, every row.
        QCOMPARE(again.mid(query), QStringList({"SLRDE"}) + sampleDrawRows("SLWY00E") + lateAndSupe);
    }
    QVERIFY2(!next.out.contains(QLatin1String("Aggiornamento incompleto")), qPrintable(next.out));
    QCOMPARE(status().exitCode, 0);
}

void TestUpdateCommand::ifNeededWritesOnlyWhatIsNew()
{
    PanelOnCom3 rig;
    QVERIFY2(rig.isReady(), qPrintable(rig.errorText()));
    EmulatorFixture &panel = rig.panel;
    UpdateCommand &quib = rig.quib;
    const auto status = [&quib] {
        const QStringList arguments = quib.arguments;
        quib.arguments = {QStringLiteral("--status")};
        quib.writeSettings = false;
        const UpdateRun run = quib.run();
        quib.arguments = arguments;
        quib.writeSettings = true;
        return run;
    };
    quib.arguments = {QStringLiteral("--update"), QStringLiteral("--if-needed")};

    // The panel is one draw behind: everything is written.
    UpdateRun run = quib.run();
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, sessionStart + dataSent + lottoLines(historyLine) + lateLine + supeStored + sessionEnd);
    UpdateRun shown = status();
    QCOMPARE(shown.exitCode, 0);
    QVERIFY2(
        shown.out.contains(QStringLiteral("Esito: scritto\nPannello: 0588000204\nScritti: Lotto N°033 del "
                                          "16/03, Ritardatari, Superenalotto N°33 del 16/03\n")),
        qPrintable(shown.out));

    // The same data again: identification and the two draw queries, no row.
    const qsizetype before = panel.transcriptLines().size();
    run = quib.run();
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(panel.transcriptLines().mid(before), (QStringList{"SLPE", "SLVE", "SJVE", "SLRDE", "SJR00E"}));
    QCOMPARE(
        run.out,
        sessionStart + dataSent +
            outputLines({QStringLiteral("Concorso sul pannello Lotto: N°033 del 16/03"),
                         QStringLiteral("Dati prelevati del concorso N°033 del 16/03"),
                         QStringLiteral("Estrazione del Lotto N°033 del 16/03 già sul pannello: nulla da "
                                        "inviare."),
                         QStringLiteral("Ritardatari del concorso N°033 del 16/03 già sul pannello: nulla "
                                        "da inviare."),
                         QStringLiteral("Concorso sul pannello Superenalotto: N°033 del 16/03"),
                         QStringLiteral("Dati prelevati del concorso N°33 del 16/03"),
                         QStringLiteral("Concorso Superenalotto N°33 del 16/03 già sul pannello: nulla da "
                                        "inviare.")}) +
            sessionEnd);
    shown = status();
    QCOMPARE(shown.exitCode, 0);
    QVERIFY2(shown.out.contains(QLatin1String("Esito: nulla di nuovo\n")), qPrintable(shown.out));

    // The service moves on a draw: written again.
    DataFolder newer(QStringLiteral("Estr"),
                     QByteArray(sampleText("Estr")).replace("estrazione:33", "estrazione:34"));
    QVERIFY(newer.isValid());
    QFile supe(newer.path() + QStringLiteral("/Supe.txt"));
    QVERIFY(supe.open(QIODevice::WriteOnly | QIODevice::Truncate));
    supe.write(QByteArray(sampleText("Supe")).replace("Concorso:33", "Concorso:34"));
    supe.close();
    DataServiceFixture moved({"--data", newer.path()});
    QVERIFY(moved.isReady());
    quib.settings["Settings/ServiceBase"] = moved.base();
    const qsizetype second = panel.transcriptLines().size();
    run = quib.run();
    QCOMPARE(run.exitCode, 0);
    const QStringList sent = panel.transcriptLines().mid(second);
    QVERIFY2(sent.contains(QStringLiteral("SLWD 034 16 03 E")), qPrintable(sent.join('|')));
    QVERIFY(sent.contains(QStringLiteral("SLWME")));
    QCOMPARE(sent.constLast(), QStringLiteral("SJWME"));
    shown = status();
    QVERIFY2(
        shown.out.contains(QStringLiteral("Scritti: Lotto N°034 del 16/03, Ritardatari, Superenalotto N°34")),
        qPrintable(shown.out));
}

// A settings file nobody may change (even root: immutable): the panel is written, but the
// record of it cannot be, and the run says so and fails.
void TestUpdateCommand::aRecordThatCannotBeWrittenIsAFailure()
{
    PanelOnCom3 rig;
    QVERIFY2(rig.isReady(), qPrintable(rig.errorText()));
    UpdateCommand &quib = rig.quib;
    QCOMPARE(quib.run().exitCode, 0);
    const QString file = quib.settingsFile();
    const auto chattr = [&file](const char *flag) {
        return QProcess::execute(QStringLiteral("chattr"), {QLatin1String(flag), file}) == 0;
    };
    if (!chattr("+i"))
        QSKIP("chattr +i is not available here: no way to make the settings unwritable for root");
    const struct Undo
    {
        std::function<bool(const char *)> run;
        ~Undo() { run("-i"); }
    } undo{chattr};
    quib.writeSettings = false;
    const UpdateRun run = quib.run();
    QVERIFY(run.finished);
    QVERIFY(run.out.endsWith(sessionEnd));
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.startsWith(QStringLiteral("Quib: impossibile scrivere le impostazioni e il registro "
                                               "dell'aggiornamento in ")) &&
                 run.err.count(QLatin1Char('\n')) == 1,
             qPrintable(run.err));
}

// The window holds the port when a scheduled run starts: the run finds it busy, says so and
// fails, and the panel gets nothing from it.
void TestUpdateCommand::aSecondQuibFindsThePortBusy()
{
    PanelOnCom3 rig;
    QVERIFY2(rig.isReady(), qPrintable(rig.errorText()));
    EmulatorFixture &panel = rig.panel;
    UpdateCommand &quib = rig.quib;
    QSerialPort window(panel.slavePath());
    QVERIFY(window.open(QIODevice::ReadWrite));

    const UpdateRun run = quib.run();
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(
        run.out.contains(QStringLiteral("Porta %1 occupata da un altro programma").arg(panel.slavePath())),
        qPrintable(run.out));
    QCOMPARE(panel.transcriptLines(), QStringList());
    QCOMPARE(rig.service.logLines(), QStringList());
    quib.arguments = {QStringLiteral("--status")};
    quib.writeSettings = false;
    const UpdateRun status = quib.run();
    QCOMPARE(status.exitCode, 1);
    QVERIFY2(status.out.contains(QLatin1String("Esito: pannello non trovato")), qPrintable(status.out));
}

void TestUpdateCommand::listPortsSendsNothing()
{
    EmulatorFixture panel;
    QVERIFY2(panel.isReady(), qPrintable(panel.errorText()));
    UpdateCommand quib;
    quib.ports[3] = panel.slavePath();
    quib.ports[5] = QStringLiteral("/nonexistent/odd\nname");
    quib.arguments = {QStringLiteral("--list-ports")};
    const UpdateRun run = quib.run(30000);
    QCOMPARE(run.exitCode, 0);
    const QStringList lines = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 15);
    QCOMPARE(lines[2], QStringLiteral("COM3   %1  presente, accessibile").arg(panel.slavePath()));
    QCOMPARE(lines[0], QStringLiteral("COM1   %1  assente").arg(quib.ports[1]));
    QCOMPARE(lines[4],
             QStringLiteral("COM5   /nonexistent/odd?name  assente")); // one line, whatever the path
    QCOMPARE(panel.transcriptLines(), QStringList());
    QCOMPARE(run.err, QString());
}

// Every reply comes 800 ms late, past the 500 ms of an identification command: a late reply
// lands after the next command was written. Identification still finds the panel (a crossed
// reply of the right form carries the same number), but the draw query then gets the late
// version reply. Which identification commands cross depends on a margin of some 50 ms, so the
// identification part and the Superenalotto query are checked for what they may be, and the
// rest exactly.
void TestUpdateCommand::crossedRepliesAreNoAnswers()
{
    PanelOnCom3 rig({"--delay", "800"});
    QVERIFY2(rig.isReady(), qPrintable(rig.errorText()));

    const UpdateRun run = rig.quib.run();
    QVERIFY(run.finished);
    const QStringList sent = rig.panel.transcriptLines();
    const QString trace = run.out + QStringLiteral("--- sent:\n") + sent.join(QLatin1Char('\n'));
    QVERIFY2(run.exitCode == 1, qPrintable(trace));
    QCOMPARE(run.err, QString());

    const qsizetype query = sent.indexOf(QStringLiteral("SLRDE"));
    QVERIFY2(query > 0, qPrintable(trace));
    const QStringList identification{"SLPE", "SLRPRE", "SJPE", "SRPRE", "SPE", "SLVE", "SJVE"};
    for (const QString &command : sent.mid(0, query))
        QVERIFY2(identification.contains(command), qPrintable(trace));

    // The Lotto query got a reply of another command: no history command, no draw row.
    const QString misread = QStringLiteral("Risposta del pannello non compresa: nessun dato inviato.") + eol;
    QVERIFY2(run.out.contains(dataSent + misread + lateLine), qPrintable(trace));
    QVERIFY2(!run.out.contains(QLatin1String("Concorso sul pannello Lotto")), qPrintable(trace));
    QCOMPARE(sent.mid(query + 1, sampleLateRows().size()), sampleLateRows());
    const QStringList log = run.out.split(eol);
    QVERIFY2(log.value(log.size() - 2)
                 .startsWith(
                     QStringLiteral("Aggiornamento incompleto: Lotto (risposta del pannello non compresa)")),
             qPrintable(trace));

    // The Superenalotto query, in the layout of the version that was read, either got its
    // own reply (the panel's real draw, so the new one is stored) or another one (nothing).
    // SJR01E comes from the Lotto section's version read late as the answer to "SJVE": of
    // the right form, it cannot be told from an answer.
    const QStringList supe = sent.mid(query + 1 + sampleLateRows().size());
    QVERIFY2(!supe.isEmpty(), qPrintable(trace));
    const QString supeQuery = supe.first();
    QVERIFY2(supeQuery == QLatin1String("SJR00E") || supeQuery == QLatin1String("SJR01E"), qPrintable(trace));
    if (supe.size() == 1) {
        QCOMPARE(run.out.count(misread), 2);
        QVERIFY2(!run.out.contains(QLatin1String("Concorso sul pannello Superenalotto")), qPrintable(trace));
    } else {
        const QString body = supeQuery == QLatin1String("SJR00E") ? supeBody2016 : supeBodyOld;
        QCOMPARE(supe, (QStringList{supeQuery, "SJW N0 " + body, "SJWME"}));
        QCOMPARE(run.out.count(misread), 1);
        QVERIFY2(run.out.contains(lateLine + supeStored), qPrintable(trace));
    }
}

void TestUpdateCommand::commandLineWithoutAnUpdate_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("errStart");
    QTest::addColumn<QString>("display"); // DISPLAY, where set
    QTest::newRow("Qt's own platform option with --version")
        << QStringList{"--platform", "offscreen", "--version"} << 0 << "quib 2.3\n"
        << "" << QString();
    QTest::newRow("Qt's own style option, one dash, with --version")
        << QStringList{"-style", "fusion", "--version"} << 0 << "quib 2.3\n"
        << "" << QString();
    QTest::newRow("an unknown option") << QStringList{"--bogus"} << 1 << ""
                                       << "quib: Unknown option 'bogus'." << QString();
    QTest::newRow("--if-needed alone") << QStringList{"--if-needed"} << 1 << ""
                                       << "quib: --if-needed goes with" << QString();
    QTest::newRow("no display for the window") << QStringList{} << 1 << ""
                                               << "quib: no display" << QString();
    QTest::newRow("a display that cannot be opened") << QStringList{} << 1 << ""
                                                     << "quib: no display" << QStringLiteral(":4711");
    QTest::newRow("a -display that cannot be opened") << QStringList{"-display", ":4711"} << 1 << ""
                                                      << "quib: no display" << QString();
    QTest::newRow("the status before any update")
        << QStringList{"--status"} << 1 << "Nessun aggiornamento registrato.\n"
        << "" << QString();
}

void TestUpdateCommand::commandLineWithoutAnUpdate()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, errStart);
    QFETCH(QString, display);
    UpdateCommand quib;
    quib.arguments = arguments;
    if (!display.isEmpty())
        quib.environment.insert(QStringLiteral("DISPLAY"), display);
    const UpdateRun run = quib.run(30000);
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, exitCode);
    QCOMPARE(run.out, out);
    if (errStart.isEmpty())
        QCOMPARE(run.err, QString());
    else
        QVERIFY2(run.err.startsWith(errStart) && run.err.count(QLatin1Char('\n')) == 1, qPrintable(run.err));
}

QTEST_GUILESS_MAIN(TestUpdateCommand)
#include "tst_update_command.moc"
