// Discovery through the real serial link to the panel emulator on pseudo-terminals, linked
// as COM1..COM15 through the "Ports" settings; ports without a panel map to absent paths.

#include "emulator_fixture.h"
#include "test_seams.h"

#include "panel_link/panel_link.h"
#include "panel_link/reply.h"
#include "protocol/panel_commands.h"
#include "session/discovery.h"

#include <QElapsedTimer>
#include <QMap>
#include <QTest>

#include <memory>

namespace {

struct Rig : TestSeams
{
    Rig() : TestSeams({.clearSettings = true}) {}
    PanelLink link{dbg, status, dialogs, settings};
    QuibContext ctx = context(link);

    // Panels on the given ports (port -> emulator arguments); every other port is absent.
    bool startPanels(const QMap<int, QStringList> &panels)
    {
        for (int port = 1; port <= Discovery::PortCount; ++port) {
            const QString path = dir.filePath(QStringLiteral("COM%1").arg(port));
            if (panels.contains(port)) {
                auto panel = std::make_unique<EmulatorFixture>(panels.value(port) +
                                                               QStringList{QStringLiteral("--link"), path});
                if (!panel->isReady()) {
                    error = panel->errorText();
                    return false;
                }
                emulators.insert(port, panel.release());
            }
            settings.raw().setValue(QStringLiteral("Ports/COM%1").arg(port), path);
        }
        return true;
    }
    QStringList received(int port) const { return emulators.value(port)->transcriptLines(); }

    ~Rig() { qDeleteAll(emulators); }

    QTemporaryDir dir;
    QMap<int, EmulatorFixture *> emulators;
    QString error;
};

} // namespace

class TestDiscoverySerial : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(m_settings.isValid()); }

    void foundAtOnceByTheQuickCheck();
    void foundByTheFallbackQuery();
    void foundByTheFourthTrialOnCom2();
    void simulatorSendsNothing();
    void panelNumberBounds_data();
    void panelNumberBounds();
    void nothingFound();

private:
    TestSettings m_settings;
};

void TestDiscoverySerial::foundAtOnceByTheQuickCheck()
{
    Rig r;
    QVERIFY2(r.startPanels({{3, {"--letter", "L"}}}), qPrintable(r.error));
    r.panel.port = 3;
    r.panel.addressLetter = QStringLiteral("L");
    Discovery discovery(r.ctx);

    r.panel = discovery.FindPanel(r.panel);
    r.panel = discovery.CompletePanelIdentity(r.panel);

    QCOMPARE(r.received(3), (QStringList{"SLPE", "SLVE", "SJVE"}));
    QCOMPARE(r.panel.panelNumber, QStringLiteral("0588000204"));
    QCOMPARE(r.panel.runKind, QStringLiteral("05"));
    QCOMPARE(r.panel.lottoVersion, QStringLiteral("2005092205"));
    QCOMPARE(r.panel.supeVersion, QStringLiteral("2016000001"));
    QCOMPARE(r.panel.port, quint8(3));
    QVERIFY(!r.settings.contains(SettingsKeys::AddrPanel));
    DebugBox box;
    QVERIFY(DebugDefaults::replyBoxFor(QStringLiteral("SLPE"), &box));
    QCOMPARE(r.dbg.text(box), QStringLiteral("P0588000204OK"));
    QVERIFY(r.dbg.text(DebugBox::rtfCOM).contains(QLatin1String("3-> SLPE\r\n3<- P0588000204OK\r\n")));
}

void TestDiscoverySerial::foundByTheFallbackQuery()
{
    Rig r;
    QVERIFY2(r.startPanels({{3, {"--letter", "L", "--answer", "SLRPRE"}}}), qPrintable(r.error));
    r.panel.port = 3;
    r.panel.addressLetter = QStringLiteral("L");
    QElapsedTimer clock;
    clock.start();

    r.panel = Discovery(r.ctx).FindPanel(r.panel);

    // The unanswered SLPE waited its whole time-out, as the program has it.
    QVERIFY2(clock.elapsed() >= PanelCommands::IdentifyTimeoutMs,
             qPrintable(QString::number(clock.elapsed())));
    QVERIFY(
        r.dbg.text(DebugBox::rtfCOM)
            .contains(QStringLiteral("3-> SLPE\r\n3<- ") + timeoutText(PanelCommands::IdentifyTimeoutMs)));
    QCOMPARE(r.received(3), (QStringList{"SLPE", "SLRPRE"}));
    QCOMPARE(r.panel.panelNumber, QStringLiteral("0588000204"));
    QVERIFY(r.bar.progress.isEmpty()); // no scan
    QVERIFY(!r.settings.contains(SettingsKeys::AddrPanel));
}

// First run: no letter remembered, the panel answers only "SPE", on COM2.
void TestDiscoverySerial::foundByTheFourthTrialOnCom2()
{
    Rig r;
    QVERIFY2(r.startPanels({{2, {"--letter", "none", "--answer", "SPE", "--number", "0300000009"}}}),
             qPrintable(r.error));
    r.panel.port = 5;
    r.settings.setValue(SettingsKeys::AddrPanel, QStringLiteral("L"));
    Discovery discovery(r.ctx);

    r.panel = discovery.FindPanel(r.panel);
    r.panel = discovery.CompletePanelIdentity(r.panel);

    QCOMPARE(r.received(2), (QStringList{"SLPE", "SLRPRE", "SJPE", "SRPRE", "SPE"}));
    QCOMPARE(r.panel.port, quint8(2));
    QCOMPARE(r.panel.addressLetter, QString());
    QCOMPARE(r.panel.panelNumber, QStringLiteral("0300000009"));
    QCOMPARE(r.panel.runKind, QStringLiteral("03"));
    QCOMPARE(r.panel.supeVersion, QString()); // no letter: no version asked
    QCOMPARE(r.settings.value(SettingsKeys::AddrPanel, QStringLiteral("unset")), QString());
    QCOMPARE(r.bar.progress, (QList<int>{1, 2, -1}));
    QCOMPARE(r.bar.comTexts.last(), QStringLiteral(" COM:2 "));
}

void TestDiscoverySerial::simulatorSendsNothing()
{
    Rig r;
    QVERIFY2(r.startPanels({{1, {"--letter", "J", "--number", "0123456789"}}}), qPrintable(r.error));
    r.dbg.setChecked(DebugOption::chkDbgEmulator, true);
    DebugBox sjpe, sjve;
    QVERIFY(DebugDefaults::replyBoxFor(QStringLiteral("SJPE"), &sjpe));
    QVERIFY(DebugDefaults::replyBoxFor(QStringLiteral("SJVE"), &sjve));
    r.dbg.setText(sjpe, QStringLiteral("P0300000009OK"));
    r.dbg.setText(sjve, QStringLiteral("V2016000001OK"));
    Discovery discovery(r.ctx);

    r.panel = discovery.FindPanel(r.panel);
    r.panel = discovery.CompletePanelIdentity(r.panel);

    QCOMPARE(r.panel.panelNumber, QStringLiteral("0300000009"));
    QCOMPARE(r.panel.supeVersion, QStringLiteral("2016000001"));
    QCOMPARE(r.received(1), QStringList());
    QCOMPARE(r.dbg.text(DebugBox::rtfCOM), DebugDefaults::comText()); // nothing logged
}

void TestDiscoverySerial::panelNumberBounds_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<bool>("found");

    QTest::newRow("the next value above the lower bound is a panel") << "0000000002" << true;
    QTest::newRow("the lower bound itself is no panel") << "0000000001" << false;
    QTest::newRow("the upper bound itself is no panel") << "9999999999" << false;
}

// The panel on COM4 answers "SJPE" with the number; without a panel number the scan runs
// and finds nothing, since the panel gives the same answer there.
void TestDiscoverySerial::panelNumberBounds()
{
    QFETCH(QString, number);
    QFETCH(bool, found);

    Rig r;
    QVERIFY2(r.startPanels({{4, {"--letter", "J", "--number", number}}}), qPrintable(r.error));
    r.panel.port = 4;
    r.panel.addressLetter = QStringLiteral("J");

    r.panel = Discovery(r.ctx).FindPanel(r.panel);

    QCOMPARE(r.panel.panelNumber == number, found);
    QCOMPARE(r.received(4).size(), found ? 1 : 1 + 5);
    QCOMPARE(r.panel.port, quint8(found ? 4 : 15));
    QVERIFY(!r.settings.contains(SettingsKeys::AddrPanel));
}

// Fifteen silent panels: the whole scan runs, the window's event loop keeps running
// throughout, and "AddrPanel" stays as it was. The panels never answer, so short waits cost
// nothing of what is shown; the named time-out waits in the cases above (the quick check's
// unanswered SLPE) and the settle pause in tst_panel_link_serial.
void TestDiscoverySerial::nothingFound()
{
    Rig r;
    const int waitMs = 100;
    r.link.setWaits({.timeoutMs = {{PanelCommands::IdentifyTimeoutMs, waitMs}}, .settlePauseMs = 0});
    QMap<int, QStringList> silent;
    for (int port = 1; port <= Discovery::PortCount; ++port)
        silent.insert(port, {"--silent"});
    QVERIFY2(r.startPanels(silent), qPrintable(r.error));
    r.panel.port = 5;
    r.panel.addressLetter = QStringLiteral("J");
    r.settings.setValue(SettingsKeys::AddrPanel, QStringLiteral("J"));
    int ticks = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    connect(&ticker, &QTimer::timeout, this, [&ticks] { ++ticks; });
    ticker.start(waitMs / 5);

    r.panel = Discovery(r.ctx).FindPanel(r.panel);

    for (int port = 1; port <= Discovery::PortCount; ++port) {
        const QStringList scan = {"SLPE", "SLRPRE", "SJPE", "SRPRE", "SPE"};
        QCOMPARE(r.received(port), port == 5 ? QStringList{"SJPE"} + scan : scan);
    }
    QCOMPARE(r.panel.port, quint8(15));
    QCOMPARE(r.panel.addressLetter, QString());
    QCOMPARE(r.panel.panelNumber, QString());
    QCOMPARE(r.settings.value(SettingsKeys::AddrPanel), QStringLiteral("J"));
    QList<int> progress;
    for (int port = 1; port <= Discovery::PortCount; ++port)
        progress << port;
    QCOMPARE(r.bar.progress, progress << -1);
    // The traffic log names the time-out each command was sent with, not the test's wait.
    QCOMPARE(r.dbg.text(DebugBox::rtfCOM).count(timeoutText(PanelCommands::IdentifyTimeoutMs)), 1 + 15 * 5);
    // Every reply wait lets the timer tick: at least once per command.
    QVERIFY2(ticks >= 1 + 15 * 5, qPrintable(QString::number(ticks)));
}

QTEST_GUILESS_MAIN(TestDiscoverySerial)
#include "tst_discovery_serial.moc"
