// A whole `quib.exe --update` under Wine against the Linux panel emulator on a pty (as COM1)
// and the data service on 127.0.0.1, next to the Linux build's `quib --update` on the same
// data: the panel must receive the same bytes, the service the same requests, standard
// output must be the same progress log byte for byte, and the settings must land in the
// registry. Ctrl+C in the middle of the draw rows ends both the same way: the draw finished,
// nothing after it.
//
// Wine 8 never completes the overlapped WaitCommEvent that Qt's Windows serial backend waits
// for, so stock Qt SerialPort never reads a reply under Wine (real Windows is fine). This
// test alone runs quib.exe beside the kit's polling Qt6SerialPort.dll, with the preload that
// gives the pty modem lines; the packages ship Qt's own SerialPort.

#include "../e2e/update_run.h"
#include "data_service_fixture.h"
#include "emulator_fixture.h"
#include "wine_rig.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTest>
#include <QTimer>

#include <QSocketNotifier>

#include <csignal>
#include <cstring>
#include <functional>
#include <memory>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace {
// Both draws one behind the sample data, so every part is stored and written.
const QStringList behind = {"--lotto-draw", "032/14/03", "--supe-draw", "032/14/03"};

bool copyTree(const QString &from, const QString &to)
{
    if (!QDir().mkpath(to))
        return false;
    for (const QFileInfo &entry : QDir(from).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString target = to + QLatin1Char('/') + entry.fileName();
        if (entry.isDir() ? !copyTree(entry.filePath(), target) : !QFile::copy(entry.filePath(), target))
            return false;
    }
    return true;
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A pseudo-terminal whose slave becomes a child's controlling terminal and standard input,
// as a terminal window's is for the shell; what is written to it is discarded.
class Terminal
{
public:
    Terminal()
    {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0) {
            close();
            return;
        }
        m_slave = QByteArray(::ptsname(m_master));
        m_drain = std::make_unique<QSocketNotifier>(m_master, QSocketNotifier::Read);
        QObject::connect(m_drain.get(), &QSocketNotifier::activated, m_drain.get(), [this] {
            char buffer[1024];
            if (::read(m_master, buffer, sizeof buffer) <= 0)
                m_drain->setEnabled(false);
        });
    }
    ~Terminal()
    {
        m_drain.reset();
        close();
    }
    Terminal(const Terminal &) = delete;
    Terminal &operator=(const Terminal &) = delete;

    bool isOpen() const { return m_master >= 0; }
    // In the child, before exec: a session of its own, with the terminal as its first open.
    void becomeControllingInput() const
    {
        ::setsid();
        const int fd = ::open(m_slave.constData(), O_RDWR);
        if (fd >= 0)
            ::dup2(fd, STDIN_FILENO);
    }
    bool type(const char *keys) { return ::write(m_master, keys, std::strlen(keys)) > 0; }

private:
    void close()
    {
        if (m_master >= 0)
            ::close(m_master);
        m_master = -1;
    }

    int m_master = -1;
    QByteArray m_slave;
    std::unique_ptr<QSocketNotifier> m_drain;
};

// The stop is asked while the panel holds its reply to a draw row, and the reply goes only
// once the program has taken the stop, so it lands in the draw rows however slowly it
// travels (under Wine: the terminal, the console, a thread of quib.exe's own). The row's
// wait (2 s) is the only bound.
const char *const heldRow = "SLWR03";
const QByteArray stopTaken = "stop asked: the data set being written ends first";
constexpr int stopBoundMs = 1500;

class StopWhileHeld : public QObject
{
public:
    StopWhileHeld(EmulatorFixture &panel, std::function<bool()> stop, std::function<QByteArray()> err)
        : m_panel(panel), m_stop(std::move(stop)), m_err(std::move(err))
    {
        connect(&m_poll, &QTimer::timeout, this, &StopWhileHeld::poll);
        m_poll.start(5);
    }
    bool stopped() const { return m_stopped; }
    // The program said it took the stop before the reply went.
    bool taken() const { return m_taken; }

private:
    void poll()
    {
        if (!m_stopped) {
            const QStringList received = m_panel.transcriptLines();
            if (received.isEmpty() || !received.last().startsWith(heldRow))
                return;
            m_stopped = m_stop();
            m_clock.start();
            return;
        }
        m_taken = m_err().contains(stopTaken);
        if (m_taken || m_clock.elapsed() > stopBoundMs) {
            ::kill(pid_t(m_panel.process().processId()), SIGUSR1);
            m_poll.stop();
        }
    }

    EmulatorFixture &m_panel;
    std::function<bool()> m_stop;
    std::function<QByteArray()> m_err;
    QTimer m_poll;
    QElapsedTimer m_clock;
    bool m_stopped = false;
    bool m_taken = false;
};

// quib.exe's own diagnostics, on in every run here: they show what the rig lost.
const char *const windowsRules = "quib.link.debug=true;quib.session.debug=true";

// Standard error without the link's and the session's debug lines (they carry timings), in
// Unix line ends.
QByteArray withoutDiagnostics(QByteArray err)
{
    err.replace("\r\n", "\n");
    QByteArray kept;
    for (const QByteArray &line : err.split('\n'))
        if (!line.startsWith("quib.link:") && !line.startsWith("quib.session:") && !line.isEmpty())
            kept += line + '\n';
    return kept;
}

// What the rig did wrong in a run, as quib.exe's own log tells; empty when nothing. Three things
// are seen on a loaded machine, and neither is the program's doing:
// - the rig's polling Qt6SerialPort.dll stops reading: Wine leaves a read that was pending when
//   a reply came unfinished, so a reply the emulator sent is never received (a time-out with
//   nothing received, on the panel's port, for a command the emulator answers: every one but
//   the number queries an L panel keeps silent on);
// - Wine takes longer to open a pty than a search allows an opening, so a trial is skipped;
// - Wine ends a read of a pty that is there with an error, and the port counts as lost.
QString rigFault(const QByteArray &err, int panelPort)
{
    const QStringList unanswered = {"SLRPRE", "SJPE", "SRPRE", "SPE"};
    const QByteArray prefix = "quib.link: COM" + QByteArray::number(panelPort) + ' ';
    QString command;
    for (const QByteArray &raw : err.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.contains("not opened: the system did not open it within") || line.contains(") lost: error "))
            return QString::fromUtf8(line);
        if (!line.startsWith(prefix))
            continue;
        const QByteArray what = line.mid(prefix.size());
        if (what.startsWith("sent \""))
            command = QString::fromLatin1(what.mid(6)).section(QStringLiteral("\\r\\n"), 0, 0);
        else if (what.startsWith("time-out after ") && what.endsWith("received: \"\"") &&
                 !command.isEmpty() && !unanswered.contains(command))
            return QStringLiteral("the panel's reply to %1 on COM%2 was lost").arg(command).arg(panelPort);
    }
    return {};
}

// Whether to make the run again: the rig failed in this one (on a loaded machine, in about one
// run in seven). The third failure in a row is left to the comparisons, with this line before
// them.
bool againAfterRigFault(const QByteArray &err, int panelPort, int attempt)
{
    constexpr int attempts = 3;
    const QString fault = rigFault(err, panelPort);
    if (fault.isEmpty())
        return false;
    qInfo("run %d under Wine: %s%s", attempt, qPrintable(fault), attempt < attempts ? "; again" : "");
    return attempt < attempts;
}
} // namespace

class TestWindowsUpdate : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void wholeUpdateMatchesTheLinuxBuild();
    void ctrlCLetsTheDrawInFlightFinish();
    void searchAmongSilentPortsMatchesTheLinuxBuild();

private:
    // The given ports (number -> device), every other one absent; as setUp otherwise.
    bool setUpPorts(const QMap<int, QString> &devices, const DataServiceFixture &service, QString *error);
    // COM1 is the panel, the other ports have nothing; the service is ServiceBase; no other
    // settings.
    bool setUp(const EmulatorFixture &panel, const DataServiceFixture &service, QString *error);

    // A Ctrl+C run of quib.exe: COM1 is the panel, remembered there.
    struct StoppedRun
    {
        QString error; // the rig could not be set up
        bool finished = false;
        bool stopped = false; // Ctrl+C was typed
        bool taken = false;   // quib.exe said it took it while the panel held its reply
        QProcess::ExitStatus exitStatus = QProcess::CrashExit;
        int exitCode = -1;
        QByteArray out;
        QByteArray err;
    };
    StoppedRun runStoppedByCtrlC(EmulatorFixture &panel, const DataServiceFixture &service);

    std::unique_ptr<WineRig> m_wine;
    QTemporaryDir m_app;
    QString m_preload;
    QString m_consoleParent;
};

void TestWindowsUpdate::initTestCase()
{
    if (!WineRig::configured())
        QSKIP(
            "No Windows build: scripts/test-windows runs this with QUIB_WINDOWS_BUILD and QUIB_WINDOWS_KIT");
    QVERIFY(m_app.isValid());
    const QString build = WineRig::windowsBuild();
    // quib.exe and what it loads, as the package has them beside it.
    QDir dir(build);
    for (const QString &name : dir.entryList({"quib.exe", "*.dll"}, QDir::Files))
        QVERIFY(QFile::copy(dir.filePath(name), m_app.filePath(name)));
    for (const char *plugins : {"platforms", "styles", "tls", "imageformats"})
        QVERIFY(copyTree(dir.filePath(QLatin1String(plugins)), m_app.filePath(QLatin1String(plugins))));
    QVERIFY(QFile::remove(m_app.filePath("Qt6SerialPort.dll")));
    QVERIFY(QFile::copy(WineRig::kit() + "/Qt6SerialPort-poll.dll", m_app.filePath("Qt6SerialPort.dll")));

    QString error;
    m_preload =
        buildKitHelper("cc", {"-shared", "-fPIC", "-O2", WineRig::kit() + "/wine-pty-modem.c", "-ldl"},
                       m_app.filePath("wine-pty-modem.so"), &error);
    QVERIFY2(!m_preload.isEmpty(), qPrintable(error));
    m_consoleParent =
        buildKitHelper("x86_64-w64-mingw32-g++-posix",
                       {"-municode", "-static", "-O2", QUIB_SOURCE_DIR "/tests/windows/console_parent.cpp"},
                       m_app.filePath("console-parent.exe"), &error);
    QVERIFY2(!m_consoleParent.isEmpty(), qPrintable(error));
    m_wine = std::make_unique<WineRig>();
    QVERIFY2(m_wine->boot(&error), qPrintable(error));
    // Wine passes no QT_ variable on: the rules are the user's environment.
    QVERIFY2(
        m_wine->reg({"add", "HKCU\\Environment", "/v", "QT_LOGGING_RULES", "/d", windowsRules, "/f"}, &error),
        qPrintable(error));
}

bool TestWindowsUpdate::setUp(const EmulatorFixture &panel, const DataServiceFixture &service, QString *error)
{
    return setUpPorts({{1, panel.slavePath()}}, service, error);
}

bool TestWindowsUpdate::setUpPorts(const QMap<int, QString> &devices, const DataServiceFixture &service,
                                   QString *error)
{
    const QString ports = QStringLiteral("HKLM\\Software\\Wine\\Ports");
    for (int n = 1; n <= 15; ++n) {
        const QString device = devices.value(n, m_app.filePath(QStringLiteral("absent-COM%1").arg(n)));
        if (!m_wine->reg({"add", ports, "/v", QStringLiteral("COM%1").arg(n), "/d", device, "/f"}, error))
            return false;
    }
    m_wine->stopServer(); // the port map is read when the server starts
    m_wine->reg({"delete", "HKCU\\Software\\Quib\\Quib", "/f"}); // what a run before left, if any
    const QString key = QStringLiteral("HKCU\\Software\\Quib\\Quib\\Settings");
    if (!m_wine->reg({"add", key, "/v", "ServiceBase", "/d", service.base(), "/f"}, error))
        return false;
    // A wineserver just started makes its first openings of the COM ports slow, slower than
    // a search's bound on an opening: each port is opened once before the run that is measured
    // (--list-ports opens each port for a moment and sends nothing).
    QProcessEnvironment preload;
    preload.insert("LD_PRELOAD", m_preload);
    const WineRun warm =
        m_wine->wine({WineRig::windowsPath(m_app.filePath("quib.exe")), "--list-ports"}, 60000, preload);
    if (!warm.finished && error)
        *error = QStringLiteral("quib.exe --list-ports did not end");
    return warm.finished;
}

void TestWindowsUpdate::wholeUpdateMatchesTheLinuxBuild()
{
    // The remembered port (the default, 5) has nothing: the panel is found by the scan on
    // COM1, so the search's results are saved too.
    EmulatorFixture linuxPanel(behind);
    DataServiceFixture linuxService;
    QVERIFY2(linuxPanel.isReady() && linuxService.isReady(),
             qPrintable(linuxPanel.errorText() + linuxService.errorText()));
    UpdateCommand linuxQuib;
    linuxQuib.settings = {{"Settings/ServiceBase", linuxService.base()}};
    linuxQuib.ports[1] = linuxPanel.slavePath();
    const UpdateRun linuxRun = linuxQuib.run();
    QVERIFY(linuxRun.finished);
    QCOMPARE(linuxRun.exitCode, 0);

    std::unique_ptr<EmulatorFixture> panel;
    std::unique_ptr<DataServiceFixture> service;
    WineRun windowsRun;
    for (int attempt = 1;; ++attempt) {
        panel = std::make_unique<EmulatorFixture>(behind);
        service = std::make_unique<DataServiceFixture>();
        QVERIFY2(panel->isReady() && service->isReady(),
                 qPrintable(panel->errorText() + service->errorText()));
        QString error;
        QVERIFY2(setUp(*panel, *service, &error), qPrintable(error));
        QProcessEnvironment preload;
        preload.insert("LD_PRELOAD", m_preload);
        windowsRun =
            m_wine->wine({WineRig::windowsPath(m_app.filePath("quib.exe")), "--update"}, 120000, preload);
        if (!againAfterRigFault(windowsRun.err, 1, attempt))
            break;
    }
    EmulatorFixture &windowsPanel = *panel;
    DataServiceFixture &windowsService = *service;
    QVERIFY2(windowsRun.finished,
             qPrintable(QString::fromUtf8(windowsRun.out + windowsRun.err) + QLatin1Char('|') +
                        windowsPanel.transcriptLines().join(QLatin1Char('|')) + QLatin1Char('|') +
                        windowsService.logLines().join(QLatin1Char('|'))));
    QVERIFY2(windowsRun.exitCode == 0,
             qPrintable(QString::fromUtf8(windowsRun.out + windowsRun.err) + QLatin1Char('|') +
                        windowsPanel.transcriptLines().join(QLatin1Char('|'))));

    // The same log, each in its platform's line ends; the same commands and requests.
    QVERIFY2(!linuxRun.out.contains(QLatin1Char('\r')), qPrintable(linuxRun.out));
    QCOMPARE(windowsRun.out, linuxRun.out.toUtf8().replace("\n", "\r\n"));
    QVERIFY(!windowsRun.out.contains("\r\r\n"));
    QCOMPARE(withoutDiagnostics(windowsRun.err), linuxRun.err.toUtf8());
    QVERIFY(!windowsPanel.transcriptLines().isEmpty());
    QCOMPARE(windowsPanel.transcriptLines(), linuxPanel.transcriptLines());
    QCOMPARE(windowsService.logLines(), linuxService.logLines());

    // Saved where Windows keeps them, as the Linux build saved them in its file.
    QCOMPARE(linuxQuib.storedSetting("Settings/COMport"), QStringLiteral("1"));
    QCOMPARE(linuxQuib.storedSetting("Settings/AddrPanel"), QStringLiteral("L"));
    const QString stored = m_wine->regQuery({"HKCU\\Software\\Quib\\Quib", "/s"});
    QVERIFY2(stored.contains(QRegularExpression("COMport\\s+REG_SZ\\s+1\\s")), qPrintable(stored));
    QVERIFY2(stored.contains(QRegularExpression("AddrPanel\\s+REG_SZ\\s+L\\s")), qPrintable(stored));
    // Nothing went to a settings file instead.
    QDirIterator files(m_wine->driveC(), {"*.ini", "*.conf"}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext())
        QVERIFY2(!files.next().contains("Quib"), qPrintable(files.filePath()));
}

// Ctrl+C typed in the console that quib.exe runs in: Wine's console hands it to the program's
// console control handlers as CTRL_C_EVENT, on a thread of its own. (Wine attaches a GUI
// program to the console of the program that starts it; Windows only when quib.exe attaches
// itself, for a standard handle that is not redirected.)
void TestWindowsUpdate::ctrlCLetsTheDrawInFlightFinish()
{
    const QStringList held = behind + QStringList{"--hold-reply", heldRow};
    const QString rules = QStringLiteral("quib.session.debug=true");
    EmulatorFixture linuxPanel(held);
    DataServiceFixture linuxService;
    QVERIFY2(linuxPanel.isReady() && linuxService.isReady(),
             qPrintable(linuxPanel.errorText() + linuxService.errorText()));
    UpdateCommand linuxQuib;
    // The panel where it was last time: the search has tests of its own.
    linuxQuib.settings = {{"Settings/ServiceBase", linuxService.base()},
                          {"Settings/COMport", "1"},
                          {"Settings/AddrPanel", "L"}};
    linuxQuib.ports[1] = linuxPanel.slavePath();
    linuxQuib.environment["QT_LOGGING_RULES"] = rules;
    QTemporaryDir linuxErrDir;
    linuxQuib.errorFile = linuxErrDir.filePath("stderr");
    StopWhileHeld linuxStop(
        linuxPanel, [&] { return linuxQuib.pid() > 0 && ::kill(pid_t(linuxQuib.pid()), SIGINT) == 0; },
        [&] { return fileBytes(linuxQuib.errorFile); });
    const UpdateRun linuxRun = linuxQuib.run(240000);
    QVERIFY(linuxStop.stopped() && linuxRun.finished);
    QVERIFY2(linuxStop.taken(), "quib did not take the stop while the panel held its reply");
    QCOMPARE(linuxRun.exitCode, 128 + SIGINT);
    const QByteArray linuxErr = fileBytes(linuxQuib.errorFile);

    std::unique_ptr<EmulatorFixture> panel;
    std::unique_ptr<DataServiceFixture> service;
    StoppedRun run;
    for (int attempt = 1;; ++attempt) {
        panel = std::make_unique<EmulatorFixture>(held);
        service = std::make_unique<DataServiceFixture>();
        QVERIFY2(panel->isReady() && service->isReady(),
                 qPrintable(panel->errorText() + service->errorText()));
        run = runStoppedByCtrlC(*panel, *service);
        QVERIFY2(run.error.isEmpty(), qPrintable(run.error));
        if (!againAfterRigFault(run.err, 1, attempt))
            break;
    }
    EmulatorFixture &windowsPanel = *panel;
    const QStringList transcript = windowsPanel.transcriptLines();
    QVERIFY2(run.stopped && run.finished,
             qPrintable(QString::fromUtf8(run.out) + QLatin1Char('|') + transcript.join('|')));
    QVERIFY2(run.taken,
             qPrintable(QStringLiteral("quib.exe did not take Ctrl+C within %1 ms: ").arg(stopBoundMs) +
                        QString::fromUtf8(run.err + run.out) + transcript.join('|')));
    QCOMPARE(run.exitStatus, QProcess::NormalExit);
    QCOMPARE(run.exitCode, 128 + SIGINT);
    const QByteArray &out = run.out;

    // The draw went out to its end row, and nothing after it.
    QCOMPARE(transcript.value(transcript.size() - 1), QStringLiteral("SLWY00E"));
    QCOMPARE(fileBytes(windowsPanel.transcriptPath()), fileBytes(linuxPanel.transcriptPath()));
    QVERIFY2(out.contains("Aggiornamento interrotto.\r\n"), out.constData());
    QCOMPARE(out, linuxRun.out.toUtf8().replace("\n", "\r\n"));
    QCOMPARE(withoutDiagnostics(run.err), withoutDiagnostics(linuxErr));
    QCOMPARE(linuxQuib.storedRecord("LastUpdate/Result"), QStringLiteral("interrotto"));
    const QString stored = m_wine->regQuery({"HKCU\\Software\\Quib\\Quib\\LastUpdate", "/v", "Result"});
    QVERIFY2(stored.contains(QRegularExpression("Result\\s+REG_SZ\\s+interrotto\\s")), qPrintable(stored));
}

TestWindowsUpdate::StoppedRun TestWindowsUpdate::runStoppedByCtrlC(EmulatorFixture &panel,
                                                                   const DataServiceFixture &service)
{
    StoppedRun run;
    if (!setUp(panel, service, &run.error))
        return run;
    const QString settings = QStringLiteral("HKCU\\Software\\Quib\\Quib\\Settings");
    if (!m_wine->reg({"add", settings, "/v", "COMport", "/d", "1", "/f"}, &run.error) ||
        !m_wine->reg({"add", settings, "/v", "AddrPanel", "/d", "L", "/f"}, &run.error))
        return run;

    // A terminal for the console: quib.exe runs in it below console-parent.exe, as below a
    // shell, with its output to pipes; Ctrl+C is typed on the terminal.
    Terminal terminal;
    if (!terminal.isOpen()) {
        run.error = QStringLiteral("no pseudo-terminal");
        return run;
    }
    QProcessEnvironment preload;
    preload.insert("LD_PRELOAD", m_preload);
    QProcess quib;
    quib.setChildProcessModifier([&terminal] { terminal.becomeControllingInput(); });
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(&quib, &QProcess::finished, &loop, &QEventLoop::quit);
    connect(&quib, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    connect(&quib, &QProcess::readyReadStandardOutput, &loop,
            [&] { run.out += quib.readAllStandardOutput(); });
    connect(&quib, &QProcess::readyReadStandardError, &loop, [&] { run.err += quib.readAllStandardError(); });
    StopWhileHeld stop(
        panel, [&] { return terminal.type("\x03"); }, [&] { return run.err; });
    m_wine->start(
        quib, "wine",
        {WineRig::windowsPath(m_consoleParent), WineRig::windowsPath(m_app.filePath("quib.exe")), "--update"},
        preload);
    deadline.start(120000);
    loop.exec();
    run.finished = quib.state() == QProcess::NotRunning;
    if (!run.finished) {
        quib.kill();
        quib.waitForFinished(5000);
    }
    run.out += quib.readAllStandardOutput();
    run.err += quib.readAllStandardError();
    run.stopped = stop.stopped();
    run.taken = stop.taken();
    run.exitStatus = quib.exitStatus();
    run.exitCode = quib.exitCode();
    return run;
}

QTEST_MAIN(TestWindowsUpdate)

// A first install on Windows: fourteen COM ports with something that never answers, the panel
// on COM15. The search under Wine (each port opened through the open probe's CreateFile on a
// thread of its own, then by Qt) finds it as the Linux build does, with the same commands on
// every port.
void TestWindowsUpdate::searchAmongSilentPortsMatchesTheLinuxBuild()
{
    struct Side
    {
        std::vector<std::unique_ptr<EmulatorFixture>> silent;
        std::unique_ptr<EmulatorFixture> panel = std::make_unique<EmulatorFixture>(behind);
        DataServiceFixture service;
        QMap<int, QString> devices;
        bool start(QString *error)
        {
            for (int n = 1; n <= 14; ++n) {
                silent.push_back(std::make_unique<EmulatorFixture>(QStringList{"--silent"}));
                if (!silent.back()->isReady()) {
                    *error = silent.back()->errorText();
                    return false;
                }
                devices.insert(n, silent.back()->slavePath());
            }
            devices.insert(15, panel->slavePath());
            *error = panel->errorText() + service.errorText();
            return panel->isReady() && service.isReady();
        }
    };
    QString error;
    Side linuxSide;
    QVERIFY2(linuxSide.start(&error), qPrintable(error));
    UpdateCommand linuxQuib;
    linuxQuib.settings = {{"Settings/ServiceBase", linuxSide.service.base()}};
    for (auto it = linuxSide.devices.cbegin(); it != linuxSide.devices.cend(); ++it)
        linuxQuib.ports[it.key()] = it.value();
    const UpdateRun linuxRun = linuxQuib.run();
    QVERIFY(linuxRun.finished);
    QCOMPARE(linuxRun.exitCode, 0);

    std::unique_ptr<Side> side;
    WineRun windowsRun;
    qint64 windowsMs = 0;
    for (int attempt = 1;; ++attempt) {
        side = std::make_unique<Side>();
        QVERIFY2(side->start(&error), qPrintable(error));
        QVERIFY2(setUpPorts(side->devices, side->service, &error), qPrintable(error));
        QProcessEnvironment preload;
        preload.insert("LD_PRELOAD", m_preload);
        QElapsedTimer clock;
        clock.start();
        windowsRun =
            m_wine->wine({WineRig::windowsPath(m_app.filePath("quib.exe")), "--update"}, 120000, preload);
        windowsMs = clock.elapsed();
        if (!againAfterRigFault(windowsRun.err, 15, attempt))
            break;
    }
    Side &windowsSide = *side;
    QVERIFY2(windowsRun.finished, qPrintable(QString::fromUtf8(windowsRun.out + windowsRun.err)));
    QVERIFY2(windowsRun.exitCode == 0, qPrintable(QString::fromUtf8(windowsRun.out + windowsRun.err)));

    QCOMPARE(windowsRun.out, linuxRun.out.toUtf8().replace("\n", "\r\n"));
    QCOMPARE(fileBytes(windowsSide.panel->transcriptPath()), fileBytes(linuxSide.panel->transcriptPath()));
    QCOMPARE(windowsSide.panel->transcriptLines().mid(0, 3), (QStringList{"SLPE", "SLVE", "SJVE"}));
    const QStringList scan = {"SLPE", "SLRPRE", "SJPE", "SRPRE", "SPE"};
    for (size_t i = 0; i < 14; ++i) {
        const QStringList expected = i == 4 ? QStringList{"SRPRE"} + scan : scan; // COM5: the quick check
        QByteArray portLog; // quib.exe's own lines of this port, should they differ
        for (const QByteArray &line : windowsRun.err.split('\n'))
            if (line.startsWith("quib.link: COM" + QByteArray::number(i + 1) + ' '))
                portLog += line + '|';
        QVERIFY2(windowsSide.silent[i]->transcriptLines() == expected,
                 qPrintable(windowsSide.silent[i]->transcriptLines().join(' ') + QLatin1String(" ; ") +
                            QString::fromUtf8(portLog)));
        QCOMPARE(linuxSide.silent[i]->transcriptLines(), expected);
    }
    const QString stored = m_wine->regQuery({"HKCU\\Software\\Quib\\Quib", "/s"});
    QVERIFY2(stored.contains(QRegularExpression("COMport\\s+REG_SZ\\s+15\\s")), qPrintable(stored));
    QVERIFY2(stored.contains(QRegularExpression("AddrPanel\\s+REG_SZ\\s+L\\s")), qPrintable(stored));
    qInfo("under Wine: %lld ms for the whole update, Wine's start included", windowsMs);
}

#include "tst_windows_update.moc"
