// Discovery through the real serial link to the panel emulator on pseudo-terminals, linked
// as COM1..COM15 through the "Ports" settings; ports without a panel map to absent paths.

#include "emulator_fixture.h"
#include "pty_peer.h"
#include "test_seams.h"

#include "panel_link/panel_link.h"
#include "panel_link/reply.h"
#include "protocol/panel_commands.h"
#include "session/discovery.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMap>
#include <QTest>

#include <QSerialPort>
#include <QTimer>

#include <atomic>
#include <future>
#include <map>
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

    // The given panels, and on every other port a line where nobody answers (in this
    // process: fifteen emulators per test would load the machine for nothing).
    bool startSearch(const QMap<int, QStringList> &panels, const PanelLink::Waits &waits = shortWaits())
    {
        link.setWaits(waits);
        if (!startPanels(panels))
            return false;
        for (int port = 1; port <= Discovery::PortCount; ++port) {
            if (panels.contains(port))
                continue;
            auto peer = std::make_unique<PtyPeer>();
            if (!peer->ready) {
                error = QStringLiteral("no pseudo-terminal for COM%1").arg(port);
                return false;
            }
            settings.raw().setValue(QStringLiteral("Ports/COM%1").arg(port), peer->path());
            silent[port] = std::move(peer);
        }
        return true;
    }
    // The panels answer within milliseconds, the silent ports never.
    static PanelLink::Waits shortWaits()
    {
        return {.timeoutMs = {{PanelCommands::IdentifyTimeoutMs, SearchWaitMs}}, .settlePauseMs = 20};
    }
    static constexpr int SearchWaitMs = 300;

    QStringList received(int port)
    {
        QCoreApplication::processEvents(); // what the silent lines have not read yet
        if (emulators.contains(port))
            return emulators.value(port)->transcriptLines();
        const auto it = silent.find(port);
        if (it == silent.end())
            return {};
        QStringList lines = QString::fromLatin1(it->second->received).split(QStringLiteral("\r\n"));
        lines.removeLast(); // after the last line end
        return lines;
    }
    // The device behind COM n.
    QString device(int port)
    {
        return settings.raw().value(QStringLiteral("Ports/COM%1").arg(port)).toString();
    }

    ~Rig() { qDeleteAll(emulators); }

    QTemporaryDir dir;
    QMap<int, EmulatorFixture *> emulators;
    std::map<int, std::unique_ptr<PtyPeer>> silent;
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
    void panelAmongSilentPorts_data();
    void panelAmongSilentPorts();
    void secondPanelOnAHigherPort();
    void portsThatRefuseToOpen();
    void cancelDuringTheSearch();
    void anOpeningThatBlocksHoldsOnlyItsPort();
    void aLateLineEndsTheSearch_data();
    void aLateLineEndsTheSearch();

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
    QCOMPARE(r.bar.progress.first(), 0);
    QCOMPARE(r.bar.progress.last(), -1);
    QCOMPARE(r.bar.comTexts.first(), QStringLiteral(" COM:1-15 "));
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

// Fifteen silent panels: the whole scan runs, side by side, the window's event loop keeps
// running throughout, and "AddrPanel" stays as it was. The panels never answer, so short waits cost
// nothing of what is shown; the named time-out waits in the cases above (the quick check's
// unanswered SLPE) and the settle pause in tst_panel_link_serial.
void TestDiscoverySerial::nothingFound()
{
    Rig r;
    const int waitMs = 100;
    QVERIFY2(
        r.startSearch({}, {.timeoutMs = {{PanelCommands::IdentifyTimeoutMs, waitMs}}, .settlePauseMs = 0}),
        qPrintable(r.error));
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
    QList<int> progress; // ports done, then the indicator hidden
    for (int done = 0; done <= Discovery::PortCount; ++done)
        progress << done;
    QCOMPARE(r.bar.progress, progress << -1);
    // The traffic log names the time-out each command was sent with, not the test's wait,
    // and keeps each port's exchanges together, in port order, after the quick check's.
    QString traffic =
        QStringLiteral("5-> SJPE\r\n5<- %1\r\n").arg(timeoutText(PanelCommands::IdentifyTimeoutMs));
    for (int port = 1; port <= Discovery::PortCount; ++port)
        for (const char *command : {"SLPE", "SLRPRE", "SJPE", "SRPRE", "SPE"})
            traffic += QStringLiteral("%1-> %2\r\n%1<- %3\r\n")
                           .arg(port)
                           .arg(QLatin1String(command), timeoutText(PanelCommands::IdentifyTimeoutMs));
    const QString log = r.dbg.text(DebugBox::rtfCOM);
    QCOMPARE(log.right(traffic.size()), traffic);
    // Every reply wait lets the timer tick: at least once per round of trials.
    QVERIFY2(ticks >= 1 + 5, qPrintable(QString::number(ticks)));
}

const QStringList scanOfOnePort = {"SLPE", "SLRPRE", "SJPE", "SRPRE", "SPE"};

// What the ports received: every port below the found one all its trials in order, the found
// one up to its answer, every port above it no more than a beginning of the trials.
void checkTrials(Rig &r, int found, const QStringList &onFound, int quickCheckPort)
{
    for (int port = 1; port <= Discovery::PortCount; ++port) {
        const QStringList got = r.received(port).mid(port == quickCheckPort ? 1 : 0);
        if (port < found || found == 0)
            QCOMPARE(got, scanOfOnePort);
        else if (port == found)
            QCOMPARE(got, onFound);
        else
            QCOMPARE(got, scanOfOnePort.mid(0, got.size()));
    }
}

void TestDiscoverySerial::panelAmongSilentPorts_data()
{
    QTest::addColumn<int>("port");
    QTest::addColumn<QStringList>("panel");
    QTest::addColumn<QString>("letter");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QStringList>("received");

    QTest::newRow("a Lotto panel on COM1 answers the first trial") << 1 << QStringList{"--letter", "L"} << "L"
                                                                   << "0588000204" << QStringList{"SLPE"};
    QTest::newRow("a Superenalotto panel on COM8 answers SJPE")
        << 8 << QStringList{"--letter", "J", "--number", "0123456789"} << "J"
        << "0123456789" << QStringList{"SLPE", "SLRPRE", "SJPE"};
    QTest::newRow("a panel without a letter on COM15 answers only the last trial")
        << 15 << QStringList{"--letter", "none", "--answer", "SPE", "--number", "0300000009"} << ""
        << "0300000009" << scanOfOnePort;
    QTest::newRow("a Lotto panel on COM15 answers the first trial")
        << 15 << QStringList{"--letter", "L"} << "L"
        << "0588000204" << QStringList{"SLPE"};
}

// A panel on one port, silent panels on all the others, no letter remembered.
void TestDiscoverySerial::panelAmongSilentPorts()
{
    QFETCH(int, port);
    QFETCH(QStringList, panel);
    QFETCH(QString, letter);
    QFETCH(QString, number);
    QFETCH(QStringList, received);

    Rig r;
    QVERIFY2(r.startSearch({{port, panel}}), qPrintable(r.error));
    r.panel.port = 5;
    r.settings.setValue(SettingsKeys::AddrPanel, QStringLiteral("X"));
    Discovery discovery(r.ctx);

    r.panel = discovery.FindPanel(r.panel);

    QCOMPARE(r.panel.port, quint8(port));
    QCOMPARE(r.panel.addressLetter, letter);
    QCOMPARE(r.panel.panelNumber, number);
    QCOMPARE(r.settings.value(SettingsKeys::AddrPanel, QStringLiteral("unset")), letter);
    checkTrials(r, port, received, port == 5 ? 0 : 5);
    QCOMPARE(r.bar.comTexts.first(), QStringLiteral(" COM:1-15 "));
    QCOMPARE(r.bar.comTexts.last(), QStringLiteral(" COM:%1 ").arg(port));
    // What follows goes to the port where the panel was found.
    r.panel = discovery.CompletePanelIdentity(r.panel);
    QCOMPARE(r.panel.runKind, number.left(2));
    const QStringList versions = letter == QLatin1String("L")   ? QStringList{"SLVE", "SJVE"}
                                 : letter == QLatin1String("J") ? QStringList{"SJVE"}
                                                                : QStringList{};
    QCOMPARE(r.received(port).mid(port == 5 ? 1 : 0), received + versions);
    // Each port's block in the traffic log, in port order, every one of its commands in it.
    const QString traffic = r.dbg.text(DebugBox::rtfCOM);
    qsizetype at = 0;
    for (int p = 1; p <= port; ++p) {
        for (const QString &command : (p == port ? received : scanOfOnePort)) {
            const qsizetype next =
                traffic.indexOf(QStringLiteral("%1-> %2\r\n%1<- ").arg(p).arg(command), at);
            QVERIFY2(next >= 0, qPrintable(QStringLiteral("COM%1 %2").arg(p).arg(command)));
            at = next;
        }
    }
}

// Two panels: the lower one answers only the last trial, the higher one the first at once.
// The one-by-one scan finds the lower one, and so does the search; the higher one gets
// nothing after its first answer.
void TestDiscoverySerial::secondPanelOnAHigherPort()
{
    Rig r;
    QVERIFY2(r.startSearch({{3, {"--letter", "none", "--answer", "SPE", "--number", "0300000009"}},
                            {9, {"--letter", "L"}}}),
             qPrintable(r.error));
    r.panel.port = 5;

    r.panel = Discovery(r.ctx).FindPanel(r.panel);

    QCOMPARE(r.panel.port, quint8(3));
    QCOMPARE(r.panel.addressLetter, QString());
    QCOMPARE(r.panel.panelNumber, QStringLiteral("0300000009"));
    QCOMPARE(r.settings.value(SettingsKeys::AddrPanel, QStringLiteral("unset")), QString());
    checkTrials(r, 3, scanOfOnePort, 5);
    QCOMPARE(r.received(9), QStringList{"SLPE"});
}

// Two ports held by another program, silent panels elsewhere: nothing found, and each held
// port is named once, though each was tried five times.
void TestDiscoverySerial::portsThatRefuseToOpen()
{
    Rig r;
    QVERIFY2(r.startSearch({}), qPrintable(r.error));
    QSerialPort holder4(r.device(4));
    QSerialPort holder6(r.device(6));
    QVERIFY(holder4.open(QIODevice::ReadWrite));
    QVERIFY(holder6.open(QIODevice::ReadWrite));
    r.panel.port = 1;

    r.panel = Discovery(r.ctx).FindPanel(r.panel);

    QCOMPARE(r.panel.port, quint8(15));
    QCOMPARE(r.panel.addressLetter, QString());
    QCOMPARE(r.received(4), QStringList());
    QCOMPARE(r.received(6), QStringList());
    QCOMPARE(r.received(5), scanOfOnePort);
    const QList<PortAccessProblem> problems = r.link.accessProblems();
    QCOMPARE(problems.size(), 2);
    QCOMPARE(problems[0].device, r.device(4));
    QCOMPARE(problems[1].device, r.device(6));
    QVERIFY(problems[0].heldByOther && problems[1].heldByOther);
    QVERIFY(!r.dbg.text(DebugBox::rtfCOM).contains(QLatin1String("\n4-> ")));
}

// Closing the program while every port waits for its first reply: each stops at once and
// nothing more goes out anywhere.
void TestDiscoverySerial::cancelDuringTheSearch()
{
    Rig r;
    QVERIFY2(r.startSearch({}), qPrintable(r.error));
    r.link.setWaits({.timeoutMs = {{PanelCommands::IdentifyTimeoutMs, 60000}}, .settlePauseMs = 0});
    r.panel.port = 1;
    r.panel.addressLetter = QStringLiteral("X"); // no quick check
    r.settings.setValue(SettingsKeys::AddrPanel, QStringLiteral("X"));
    // Once every port has its first command, the program closes.
    QTimer watch;
    connect(&watch, &QTimer::timeout, this, [&] {
        for (int port = 1; port <= Discovery::PortCount; ++port)
            if (r.received(port).isEmpty())
                return;
        watch.stop();
        r.link.cancelAll();
    });
    watch.start(10);
    QElapsedTimer clock;
    clock.start();

    r.panel = Discovery(r.ctx).FindPanel(r.panel);

    QVERIFY(r.link.isCancelled());
    QVERIFY2(clock.elapsed() < 60000, "the search waited for its replies");
    QCOMPARE(r.panel.panelNumber, QString());
    QCOMPARE(r.settings.value(SettingsKeys::AddrPanel), QStringLiteral("X"));
    QTest::qWait(100); // anything sent after the cancel would have arrived by now
    for (int port = 1; port <= Discovery::PortCount; ++port) {
        QCOMPARE(r.received(port), QStringList{"SLPE"});
        QVERIFY(r.dbg.text(DebugBox::rtfCOM).contains(QStringLiteral("%1-> SLPE\r\n").arg(port)));
    }
}

// COM5's opening blocks (as a Windows virtual port can hang in CreateFile): the search goes
// on without it and finds the panel on COM8 while that opening still blocks.
void TestDiscoverySerial::anOpeningThatBlocksHoldsOnlyItsPort()
{
    Rig r;
    QVERIFY2(r.startSearch({{8, {"--letter", "J", "--number", "0123456789"}}}), qPrintable(r.error));
    const QString blocked = r.device(5);
    auto release = std::make_shared<std::promise<void>>();
    std::shared_future<void> released = release->get_future().share();
    auto blockedProbes = std::make_shared<std::atomic<int>>(0);
    auto blockedDone = std::make_shared<std::atomic<int>>(0);
    r.link.setOpenProbe([blocked, released, blockedProbes, blockedDone](const QString &device) {
        if (device == blocked) {
            ++*blockedProbes;
            released.wait();
            ++*blockedDone;
        }
        return true;
    });
    r.panel.port = 8;
    r.panel.addressLetter = QStringLiteral("X");

    r.panel = Discovery(r.ctx).FindPanel(r.panel);
    const int probesWhileBlocked = *blockedProbes;
    release->set_value();
    QTRY_COMPARE(blockedDone->load(), 1); // its thread ends once the opening comes back
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    QCOMPARE(r.panel.port, quint8(8));
    QCOMPARE(r.panel.addressLetter, QStringLiteral("J"));
    QCOMPARE(r.panel.panelNumber, QStringLiteral("0123456789"));
    QCOMPARE(r.received(5), QStringList()); // never opened
    QCOMPARE(probesWhileBlocked, 1);        // waited for again, never doubled
    for (int port : {1, 2, 3, 4, 6, 7})
        QCOMPARE(r.received(port), scanOfOnePort);
}

QTEST_GUILESS_MAIN(TestDiscoverySerial)
#include "tst_discovery_serial.moc"

void TestDiscoverySerial::aLateLineEndsTheSearch_data()
{
    QTest::addColumn<int>("atMs"); // after COM4's first command
    QTest::addColumn<QByteArray>("reply");
    // The trial waits 300 ms, the next one settles for 1000 ms: the reply comes in between.
    QTest::newRow("a reply after its trial's wait") << 650 << QByteArray("P0588000204OK");
    QTest::newRow("a reply of another command's form") << 0 << QByteArray("V2016000001OK");
}

// A line that shows itself late on one port ends the whole search, so the session can start
// again with longer waits: no trial's reply can be trusted to be its own.
void TestDiscoverySerial::aLateLineEndsTheSearch()
{
    QFETCH(int, atMs);
    QFETCH(QByteArray, reply);
    Rig r;
    QVERIFY2(
        r.startSearch({}, {.timeoutMs = {{PanelCommands::IdentifyTimeoutMs, 300}}, .settlePauseMs = 1000}),
        qPrintable(r.error));
    r.silent[4]->answers = {{{atMs, reply}}};
    r.panel.port = 1;
    r.panel.addressLetter = QStringLiteral("X"); // no quick check
    r.settings.setValue(SettingsKeys::AddrPanel, QStringLiteral("X"));

    r.panel = Discovery(r.ctx).FindPanel(r.panel);

    QVERIFY(r.link.outOfStep());
    QVERIFY(!IsPanelNumber(r.panel.panelNumber));
    QCOMPARE(r.settings.value(SettingsKeys::AddrPanel), QStringLiteral("X"));
    // Ended there: no port went on with its trials.
    QCOMPARE(r.received(4).value(0), QStringLiteral("SLPE"));
    for (int port = 1; port <= Discovery::PortCount; ++port) {
        const QStringList got = r.received(port);
        QVERIFY2(got.size() <= 2, qPrintable(QStringLiteral("COM%1: ").arg(port) + got.join(u' ')));
    }
    r.link.resetLateness();
}
