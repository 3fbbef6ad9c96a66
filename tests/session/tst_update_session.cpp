// The end of a session that found no panel: what the user is told, by the reason.

#include "fake_panel_link.h"
#include "test_seams.h"

#include "session/data_requests.h"
#include "session/discovery.h"
#include "session/update_record.h"
#include "session/update_session.h"

#include <QTest>

Q_DECLARE_METATYPE(std::optional<PortAccessProblem>)

class TestUpdateSession : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(m_settings.isValid()); }
    void noPanelTellsWhyWhenAPortRefusedAccess_data();
    void noPanelTellsWhyWhenAPortRefusedAccess();
    void theRecordReadsBackAsItWasWritten();
    void aSessionStartsFromThePanelTheLastOneFound();
    void whatWasWrittenOutOfStepIsWrittenAgain_data();
    void whatWasWrittenOutOfStepIsWrittenAgain();

private:
    TestSettings m_settings;
};

void TestUpdateSession::noPanelTellsWhyWhenAPortRefusedAccess_data()
{
    QTest::addColumn<std::optional<PortAccessProblem>>("problem");
    QTest::addColumn<QString>("lastLine");

    QTest::newRow("no port refused access: the failure line alone")
        << std::optional<PortAccessProblem>() << "";
    QTest::newRow("access denied names the device and the group")
        << std::optional<PortAccessProblem>(PortAccessProblem{"/dev/ttyUSB0", "dialout", false})
        << "Accesso negato a /dev/ttyUSB0: aggiungere l'utente al gruppo dialout e rientrare nella "
           "sessione.\r\n";
    QTest::newRow("a port held by another program says so")
        << std::optional<PortAccessProblem>(PortAccessProblem{"/dev/ttyUSB0", "dialout", true})
        << "Porta /dev/ttyUSB0 occupata da un altro programma: chiuderlo e riprovare.\r\n";
    QTest::newRow("access denied without a known group")
        << std::optional<PortAccessProblem>(PortAccessProblem{"COM3", "", false})
        << "Accesso negato a COM3: verificare i permessi della porta.\r\n";
}

void TestUpdateSession::noPanelTellsWhyWhenAPortRefusedAccess()
{
    QFETCH(std::optional<PortAccessProblem>, problem);
    QFETCH(QString, lastLine);

    TestSeams seams({.clearSettings = true});
    FakePanelLink link;
    link.openSucceeds = false; // every port: "NO_COM"
    link.problemOnOpen = problem;
    QuibContext ctx = seams.context(link);
    Discovery discovery(ctx);
    DataRequests requests(ctx);
    UpdateSession session(ctx, discovery, requests);

    const UpdateSession::Result result = session.RunUpdateSession();
    QVERIFY(!result.panelFound);
    QVERIFY(!result.ok());
    QCOMPARE(seams.log.text(), QStringLiteral("Controllo collegamento del pannello....\r\n"
                                              "Impossibile comunicare con il pannello!\r\n") +
                                   lastLine);
    QCOMPARE(seams.bar.panelText(QStringLiteral("COM")), QStringLiteral(" NO PANEL "));
    QVERIFY(seams.dialogs.messages.isEmpty());
    QVERIFY(link.sent.isEmpty());
}

// What --status prints: the record as the session wrote it, outside text without controls.
void TestUpdateSession::theRecordReadsBackAsItWasWritten()
{
    TestSettings::clear(); // the sessions above recorded theirs
    SettingsStore settings;
    QCOMPARE(formatUpdateRecord(readUpdateRecord(settings)),
             QStringLiteral("Nessun aggiornamento registrato.\n"));
    UpdateSession::Result result;
    result.panelFound = result.dataValid = result.dataSetsArrived = result.updatersOk = true;
    result.written = {QStringLiteral("Lotto N°033 del 16/03"), QStringLiteral("Ritardatari")};
    writeUpdateRecord(settings, result, QStringLiteral("05\x1b[2J88"),
                      QDateTime(QDate(2026, 3, 16), QTime(21, 30, 4)));
    const UpdateRecord record = readUpdateRecord(settings);
    QVERIFY(record.ok);
    QCOMPARE(record.written, result.written);
    QCOMPARE(formatUpdateRecord(record), QStringLiteral("Ultimo aggiornamento: 2026-03-16 21:30:04\n"
                                                        "Esito: scritto\nPannello: 05?[2J88\n"
                                                        "Scritti: Lotto N°033 del 16/03, Ritardatari\n"
                                                        "Già sul pannello: nessuno\n"));
    result.updatersOk = false;
    writeUpdateRecord(settings, result, QString(), QDateTime::currentDateTime());
    QVERIFY(!readUpdateRecord(settings).ok);
    QVERIFY(formatUpdateRecord(readUpdateRecord(settings))
                .contains(QStringLiteral("Esito: errore nell'invio al pannello\nPannello: -\n")));
}

// The owner hands the found panel to the next session: its quick check goes to that port with
// that letter, and the versions read once are not asked again.
void TestUpdateSession::aSessionStartsFromThePanelTheLastOneFound()
{
    TestSeams seams({.clearSettings = true});
    FakePanelLink link;
    QStringList seen; // command@port
    link.replyFor = [&link, &seen](const QString &command) {
        seen << QStringLiteral("%1@%2").arg(command).arg(link.port);
        if (link.port != 2)
            return QString();
        if (command == QLatin1String("SLPE"))
            return QStringLiteral("P0588000204OK");
        if (command == QLatin1String("SLVE") || command == QLatin1String("SJVE"))
            return QStringLiteral("V2016000001OK");
        return QString();
    };
    // Local data, and no banner: nothing goes to the web.
    seams.state.gblnDebugMode = true;
    seams.dbg.setChecked(DebugOption::chkDbgUseLocalFiles, true);
    QuibContext ctx = seams.context(link);
    Discovery discovery(ctx);
    DataRequests requests(ctx);
    UpdateSession session(ctx, discovery, requests);
    session.setBannerStep(false);

    const UpdateSession::Result first = session.RunUpdateSession(seams.panel);
    QVERIFY(first.panelFound);
    QCOMPARE(first.panel.port, quint8(2));
    QCOMPARE(first.panel.addressLetter, QStringLiteral("L"));
    QCOMPARE(first.panel.panelNumber, QStringLiteral("0588000204"));
    QCOMPARE(first.panel.runKind, QStringLiteral("05"));
    QCOMPARE(first.panel.lottoVersion, QStringLiteral("2016000001"));
    QVERIFY(seen.contains(QStringLiteral("SLVE@2")));

    seen.clear();
    const UpdateSession::Result second = session.RunUpdateSession(first.panel);
    QVERIFY(second.panelFound);
    QCOMPARE(seen.value(0), QStringLiteral("SLPE@2"));
    QVERIFY(!seen.contains(QStringLiteral("SLVE@2")) && !seen.contains(QStringLiteral("SJVE@2")));
    QVERIFY(seen.size() > 1); // the updaters wrote, to the port found
    for (const QString &sent : std::as_const(seen))
        QVERIFY2(sent.endsWith(QStringLiteral("@2")), qPrintable(sent));
    QCOMPARE(second.panel.lottoVersion, first.panel.lottoVersion);
    QCOMPARE(second.panel.supeVersion, first.panel.supeVersion);

    // A session that finds nothing hands back where its search stopped.
    link.replyFor = [](const QString &) { return QString(); };
    const UpdateSession::Result lost = session.RunUpdateSession(second.panel);
    QVERIFY(!lost.panelFound);
    QCOMPARE(lost.panel.port, quint8(15));
    QCOMPARE(lost.panel.addressLetter, QString());
    QCOMPARE(lost.panel.lottoVersion, first.panel.lottoVersion); // the versions stay known
}

void TestUpdateSession::whatWasWrittenOutOfStepIsWrittenAgain_data()
{
    QTest::addColumn<int>("outOfStepPasses"); // passes in which the Superenalotto query crosses
    QTest::addColumn<int>("lateness");        // what the wait for a quiet line saw
    QTest::addColumn<int>("passes");
    QTest::newRow("the second pass, with longer waits, writes everything again") << 1 << 800 << 2;
    QTest::newRow("out of step in the second pass too: nothing counts as written") << 2 << 800 << 2;
    QTest::newRow("a reply seen more than the allowance late: no second pass")
        << 1 << IPanelLink::LateAllowanceMs + 1 << 1;
}

// The Lotto and the late numbers went out and were acknowledged, then the Superenalotto
// query got a reply of another command: any acknowledgement before may have been a late
// reply too, so none of it counts, and the session starts again from identification.
void TestUpdateSession::whatWasWrittenOutOfStepIsWrittenAgain()
{
    QFETCH(int, outOfStepPasses);
    QFETCH(int, lateness);
    QFETCH(int, passes);
    TestSeams seams({.clearSettings = true});
    FakePanelLink link;
    link.resyncLateness = lateness;
    link.replyFor = [&](const QString &command) {
        if (command == QLatin1String("SLPE"))
            return QStringLiteral("P0588000204OK");
        if (command == QLatin1String("SLVE") || command == QLatin1String("SJVE"))
            return QStringLiteral("V2016000001OK");
        if (command == QLatin1String("SJR00E") && link.resyncs < outOfStepPasses) {
            link.outOfStepNow = true;
            return QStringLiteral("V2016000001OK");
        }
        if (command == QLatin1String("SLRDE"))
            return QStringLiteral("P0001603OK");
        if (command == QLatin1String("SJR00E"))
            return QStringLiteral("0001603OK");
        return link.outOfStepNow ? QString() : QStringLiteral("OK");
    };
    seams.state.gblnDebugMode = true;
    seams.dbg.setChecked(DebugOption::chkDbgUseLocalFiles, true);
    QuibContext ctx = seams.context(link);
    Discovery discovery(ctx);
    DataRequests requests(ctx);
    UpdateSession session(ctx, discovery, requests);
    session.setBannerStep(false);
    session.setOnlyIfNeeded(true);

    PanelIdentity start = seams.panel;
    start.addressLetter = QStringLiteral("L");
    const UpdateSession::Result result = session.RunUpdateSession(start);
    const QString log = seams.log.text();
    QCOMPARE(link.resyncs, 1);
    QCOMPARE(link.commands().count(QStringLiteral("SLPE")), passes);
    QCOMPARE(link.commands().filter(QStringLiteral("SLWD ")).size(), passes); // --if-needed or not
    QCOMPARE(
        log.count(QStringLiteral("Il pannello risponde in ritardo: ricomincio con attese più lunghe.\r\n")),
        passes - 1);
    const UpdateRecord record = readUpdateRecord(seams.settings);
    const bool written = outOfStepPasses < passes;
    QCOMPARE(result.ok(), written);
    for (const char *key : {"Estr", "Rita", "Supe"})
        QCOMPARE(record.dataSets.value(QLatin1String(key)).write,
                 written ? QStringLiteral("completa") : QStringLiteral("incompleta"));
    if (written) {
        QVERIFY2(log.endsWith(QStringLiteral("Fine aggiornamento pannello.\r\n")), qPrintable(log));
        return;
    }
    const QString late = QStringLiteral("risposte del pannello in ritardo");
    QVERIFY2(log.endsWith(QStringLiteral("Il pannello risponde con più di 2 s di ritardo.\r\n"
                                         "Aggiornamento incompleto: Lotto (%1), ritardatari (%1), "
                                         "Superenalotto (%1).\r\n")
                              .arg(late)),
             qPrintable(log));
    QVERIFY(seams.dialogs.messages.isEmpty());
}

QTEST_GUILESS_MAIN(TestUpdateSession)
#include "tst_update_session.moc"
