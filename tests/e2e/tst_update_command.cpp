// `quib --update` end to end: the real program, the panel emulator on ptys mapped through
// the "Ports" settings, and the data service on 127.0.0.1 with the sample data.

#include "crlf_lines.h"
#include "data_service_fixture.h"
#include "emulator_fixture.h"
#include "update_run.h"

#include <QFile>
#include <QTest>

namespace {
const QString crlf = QStringLiteral("\r\n");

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

QStringList requests(const QStringList &words, const QString &pwd)
{
    QStringList log;
    for (const QString &w : words)
        log << request(w, pwd);
    // The banner step of a session that found a panel: the picture, then its link.
    log << QStringLiteral("GET /lotto/banner.jpg HTTP/1.1") << request(QStringLiteral("URL"), pwd);
    return log;
}

const QString sessionStart = lines({"Controllo collegamento del pannello...", "Prelievo dati in corso..."});
const QString dataSent = lines({"Dati prelevati...", "invio al pannello in corso..."});
const QString sessionEnd = lines({"Fine aggiornamento pannello."});

const QString lottoDrawLines = lines({QStringLiteral("Concorso sul pannello Lotto: N°032 del 14/03"),
                                      QStringLiteral("Dati prelevati del concorso N°033 del 16/03")});

QString lottoLines(const QString &history)
{
    return lottoDrawLines + history + QStringLiteral("invio estrazione attuale in corso .............") +
           crlf;
}
const QString historyLine = lines({"memorizzazione estrazione nello storico..."});
const QString lateLine = QStringLiteral("............") + crlf;
const QString supeStored = lines({QStringLiteral("Concorso sul pannello Superenalotto: N°032 del 14/03"),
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

// Both draws one behind the sample data (33), so everything is stored and written.
const QStringList behind = {"--lotto-draw", "032/14/03", "--supe-draw", "032/14/03"};

// A panel under "L" on the remembered COM3, and the sample data service.
struct PanelOnCom3
{
    explicit PanelOnCom3(const QStringList &panelArgs, const QStringList &serviceArgs = {})
        : panel(panelArgs + behind), service(serviceArgs)
    {
        quib.settings = {
            {"Settings/COMport", "3"}, {"Settings/AddrPanel", "L"}, {"Settings/ServiceBase", service.base()}};
        quib.ports[3] = panel.slavePath();
    }
    bool isReady() const { return panel.isReady() && service.isReady(); }
    QString errorText() const { return panel.errorText() + service.errorText(); }

    EmulatorFixture panel;
    DataServiceFixture service;
    UpdateCommand quib;
};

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
    void serviceWithAnEndlessHeader();
    void refusedRowStopsOnlyItsUpdater();
    void unplugDuringTheDrawRows();
};

void TestUpdateCommand::lottoAndSuperenalottoPanelFoundAtOnce()
{
    PanelOnCom3 rig({});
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
    QCOMPARE(rig.service.logLines(), requests({"Estr", "Rita", "Supe", "MSG"}, "0588000204"));
    // The quick check answered: no scan, so "AddrPanel" stays as it was; the port is kept.
    QCOMPARE(rig.quib.storedSetting("Settings/AddrPanel"), QStringLiteral("L"));
    QCOMPARE(rig.quib.storedSetting("Settings/COMport"), QStringLiteral("3"));
}

void TestUpdateCommand::panelFoundOnlyInTheSecondAttempt()
{
    // COM1 and COM2 hold panels that never answer, so each scan spends seconds there; the
    // real panel's port appears only once the second attempt has begun.
    EmulatorFixture silent1({"--silent"});
    EmulatorFixture silent2({"--silent"});
    EmulatorFixture panel(behind);
    QVERIFY(silent1.isReady() && silent2.isReady() && panel.isReady());
    DataServiceFixture service;
    QVERIFY(service.isReady());
    UpdateCommand quib;
    QTemporaryDir links;
    const QString com3 = links.filePath(QStringLiteral("COM3"));
    quib.settings = {
        {"Settings/COMport", "1"}, {"Settings/AddrPanel", "L"}, {"Settings/ServiceBase", service.base()}};
    quib.ports[1] = silent1.slavePath();
    quib.ports[2] = silent2.slavePath();
    quib.ports[3] = com3;

    bool plugged = false;
    const UpdateRun run = quib.run(240000, [&](const QString &out) {
        if (!plugged && out.startsWith(QStringLiteral("Controllo collegamento del pannello...."))) {
            plugged = QFile::link(panel.slavePath(), com3);
        }
    });
    QVERIFY(plugged);
    QVERIFY(run.finished);
    QCOMPARE(run.out, lines({"Controllo collegamento del pannello....", "Prelievo dati in corso..."}) +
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
    QCOMPARE(run.out, QStringLiteral("Controllo collegamento del pannello....") + crlf +
                          QStringLiteral("Impossibile comunicare con il pannello!") + crlf);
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
    QTest::addColumn<QStringList>("requestWords");
    QTest::addColumn<int>("exitCode");

    const QString start = sessionStart + dataSent;
    QTest::newRow("kind 02 gets the draw only, without history commands")
        << (QStringList{"--number", "0288000001"} + behind) << "L"
        << start + lottoLines(historyLine) + sessionEnd
        << QStringList({"SLPE", "SLVE", "SJVE", "SLRDE"}) + sampleDrawRows("SLWME")
        << QStringList{"Estr", "MSG"} << 0;

    QTest::newRow("kind 03 without letter is found by the fourth trial and gets the old layout")
        << (QStringList{"--number", "0300000009", "--letter", "none", "--answer", "SPE"} + behind) << ""
        << start + supeStored + sessionEnd
        << QStringList{"SLPE", "SLRPRE", "SJPE", "SRPRE", "SPE", "SJR01E", "SW N0 " + supeBodyOld, "SWME"}
        << QStringList{"Supe", "MSG"} << 0;

    QTest::newRow("kind 45 without a Superenalotto version skips the Superenalotto")
        << (QStringList{"--number", "4500000001", "--supe-version", ""} + behind) << "L"
        << start + lottoLines(historyLine) + lateLine + sessionEnd
        << QStringList({"SLPE", "SLVE", "SJVE", "SJVE", "SLRDE", "SLWNE", "SLWZE"}) +
               sampleDrawRows("SLWY00E") + sampleLateRows()
        << QStringList{"Estr", "Rita", "Supe", "MSG"} << 0;

    QTest::newRow("an unknown kind gets nothing but the closing lines")
        << (QStringList{"--number", "0700000001"} + behind) << "L" << start + sessionEnd
        << QStringList{"SLPE", "SLVE", "SJVE"} << QStringList{"MSG"} << 0;
}

void TestUpdateCommand::panelKinds()
{
    QFETCH(QStringList, panelArgs);
    QFETCH(QString, addrPanel);
    QFETCH(QString, out);
    QFETCH(QStringList, transcript);
    QFETCH(QStringList, requestWords);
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
    QCOMPARE(service.logLines(), requests(requestWords, number));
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
    PanelOnCom3 rig({});
    QVERIFY2(rig.isReady(), qPrintable(rig.errorText()));
    rig.service.stop();
    // Port 1 on loopback: nobody listens there.
    rig.quib.settings["Settings/ServiceBase"] = QStringLiteral("http://127.0.0.1:1/lotto");

    const UpdateRun run = rig.quib.run();
    QVERIFY(run.finished);
    QCOMPARE(run.out, sessionStart + lines({"connessione ad internet non presente..."}));
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(rig.panel.transcriptLines(), QStringList({"SLPE", "SLVE", "SJVE"}));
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
    QCOMPARE(run.out, sessionStart + lines({"connessione ad internet non presente..."}));
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(rig.panel.transcriptLines(), QStringList({"SLPE", "SLVE", "SJVE"}));
    // Each request went out and failed on its own; the banner's failure ends the banner step.
    QStringList sent = requests({"Estr", "Rita", "Supe", "MSG"}, "0588000204");
    sent.removeLast();
    QCOMPARE(rig.service.logLines(), sent);
    qInfo("%lld ms, %.2f s of CPU", run.wallMs, run.cpuSeconds);
}

void TestUpdateCommand::refusedRowStopsOnlyItsUpdater()
{
    // Command 10 is the row of wheel 04 (after SLPE, SLVE, SJVE, SLRDE, SLWZE, WD and 3 rows).
    PanelOnCom3 rig({"--error-on", "10"});
    QVERIFY2(rig.isReady(), qPrintable(rig.errorText()));

    const UpdateRun run = rig.quib.run();
    QVERIFY(run.finished);
    const QString lotto = lottoDrawLines + historyLine +
                          QStringLiteral("invio estrazione attuale in corso ....Errore alla riga  4") + crlf;
    QCOMPARE(run.out, sessionStart + dataSent + lotto + lateLine + supeStored + sessionEnd);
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
                          QStringLiteral("invio estrazione attuale in corso ...Errore alla riga  3") + crlf;
    // The later updaters find no port to open and end silently.
    QCOMPARE(run.out, sessionStart + dataSent + lotto + sessionEnd);
    QCOMPARE(run.err,
             QStringLiteral("Quib: Impossibile completare l'aggiornamento del pannello Estrazioni\n"));
    QCOMPARE(run.exitCode, 1);
    // A spinning error handler would burn the whole wait; a sound one hardly any CPU.
    QVERIFY2(run.cpuSeconds < 0.5 * double(run.wallMs) / 1000.0,
             qPrintable(QStringLiteral("cpu %1 s over %2 ms").arg(run.cpuSeconds).arg(run.wallMs)));
}

QTEST_GUILESS_MAIN(TestUpdateCommand)
#include "tst_update_command.moc"
