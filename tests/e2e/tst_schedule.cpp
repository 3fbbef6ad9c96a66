// `quib --schedule on|off|status` on Linux: through a systemd user manager where this machine
// has one, and in one line saying why where it has none.

#include "session_bus_fixture.h"
#include "shell/schedule_command.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

namespace {
struct Result
{
    int code = -1;
    QString out;
    QString err;
};

Result quib(const QStringList &arguments, const QProcessEnvironment &env)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(QUIB_PATH), arguments);
    process.waitForFinished(120000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

// A home with the units where systemctl --user finds them, a runtime folder with no user manager
// and no bus in it: as under su, or ssh without lingering.
struct NoManager
{
    QTemporaryDir dir;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    NoManager()
    {
        const QString units = dir.filePath(QStringLiteral("config/systemd/user"));
        QDir().mkpath(units);
        QDir().mkpath(dir.filePath(QStringLiteral("runtime")));
        QFile::setPermissions(dir.filePath(QStringLiteral("runtime")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        for (const char *unit : {"quib-update.service", "quib-update.timer"})
            QFile::copy(QStringLiteral(QUIB_SOURCE_DIR "/packaging/systemd/") + QLatin1String(unit),
                        units + QLatin1Char('/') + QLatin1String(unit));
        env.insert(QStringLiteral("HOME"), dir.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_STATE_HOME"), dir.filePath(QStringLiteral("state")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.filePath(QStringLiteral("runtime")));
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    }
    QString enabledLink() const
    {
        return dir.filePath(QStringLiteral("config/systemd/user/timers.target.wants/quib-update.timer"));
    }
    bool enable() const
    {
        QDir().mkpath(QFileInfo(enabledLink()).path());
        return QFile::link(QStringLiteral("../quib-update.timer"), enabledLink());
    }
};

bool userManagerRuns()
{
    QProcess systemctl;
    systemctl.start(QStringLiteral("systemctl"),
                    {QStringLiteral("--user"), QStringLiteral("is-system-running")});
    if (!systemctl.waitForFinished(10000))
        return false;
    const QString state = QString::fromUtf8(systemctl.readAllStandardOutput()).trimmed();
    return state == QLatin1String("running") || state == QLatin1String("degraded");
}
} // namespace

class TestSchedule : public QObject
{
    Q_OBJECT
private slots:
    void withoutAUserManagerOneLineSaysWhy_data();
    void withoutAUserManagerOneLineSaysWhy();
    void theUserManagerSwitchesTheTimer();
    void withoutATerminalOnlyNotifyNotifies_data();
    void withoutATerminalOnlyNotifyNotifies();
    void theWindowsTaskDefinition();
    void theDesktopActionsAskForANotification();
};

void TestSchedule::withoutAUserManagerOneLineSaysWhy_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("enabled"); // the timer's link there before
    QTest::addColumn<QString>("line");
    const QString why = QStringLiteral("il gestore dei servizi dell'utente (systemd --user) non risponde "
                                       "(Failed to connect to bus: No such file or directory)");
    for (const bool enabled : {false, true}) {
        const char *before = enabled ? "was on" : "was off";
        QTest::addRow("on, %s", before) << "on" << enabled
                                        << "quib: Impossibile attivare l'aggiornamento automatico: " + why +
                                               "; nulla è stato cambiato.\n";
        QTest::addRow("off, %s", before)
            << "off" << enabled
            << "quib: Impossibile disattivare l'aggiornamento automatico: " + why +
                   "; nulla è stato cambiato.\n";
        QTest::addRow("status, %s", before)
            << "status" << enabled
            << "quib: Impossibile sapere se l'aggiornamento automatico è attivo: " + why + ".\n";
    }
}

// The real reason, not systemctl's report of the link it made before failing, and the timer's
// files as they were.
void TestSchedule::withoutAUserManagerOneLineSaysWhy()
{
    QFETCH(QString, action);
    QFETCH(bool, enabled);
    QFETCH(QString, line);
    NoManager machine;
    QVERIFY(!enabled || machine.enable());
    const Result result = quib({QStringLiteral("--schedule"), action}, machine.env);
    QCOMPARE(result.code, 1);
    QCOMPARE(result.out, QString());
    QCOMPARE(result.err, line);
    QCOMPARE(QFileInfo(machine.enabledLink()).isSymLink(), enabled);
}

void TestSchedule::withoutATerminalOnlyNotifyNotifies_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("notified");
    QTest::newRow("--schedule status from a script") << QStringList{"--schedule", "status"} << false;
    QTest::newRow("--schedule on from a script") << QStringList{"--schedule", "on"} << false;
    QTest::newRow("the desktop action: --schedule on --notify")
        << QStringList{"--schedule", "on", "--notify"} << true;
    QTest::newRow("--schedule status --notify") << QStringList{"--schedule", "status", "--notify"} << true;
}

// No terminal here (the test's pipes): only --notify, which the desktop actions pass, notifies.
void TestSchedule::withoutATerminalOnlyNotifyNotifies()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, notified);
    SessionBusFixture bus;
    QVERIFY2(bus.isReady(), "dbus-daemon did not start");
    NoManager machine;
    machine.env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    QProcess process;
    process.setProcessEnvironment(machine.env);
    process.start(QStringLiteral(QUIB_PATH), arguments);
    QTRY_VERIFY_WITH_TIMEOUT(process.state() == QProcess::NotRunning, 60000); // the bus is served meanwhile
    const QString err = QString::fromUtf8(process.readAllStandardError());
    QCOMPARE(process.exitCode(), 1);
    const QList<ReceivedNotice> received = bus.received();
    QCOMPARE(received.size(), notified ? 1 : 0);
    if (notified) {
        QCOMPARE(received[0].appName, QStringLiteral("Quib"));
        QCOMPARE(QStringLiteral("quib: ") + received[0].body + QLatin1Char('\n'), err);
    }
}

// Switches this user's real timer, so it puts back what it found.
void TestSchedule::theUserManagerSwitchesTheTimer()
{
    if (!userManagerRuns())
        QSKIP("no systemd user manager on this machine (systemctl --user is-system-running)");
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const Result before = quib({QStringLiteral("--schedule"), QStringLiteral("status")}, env);
    QCOMPARE(before.code, 0);
    const bool wasOn = before.out.startsWith(QLatin1String("Aggiornamento automatico attivo"));

    const Result on = quib({QStringLiteral("--schedule"), QStringLiteral("on")}, env);
    QCOMPARE(on.err, QString());
    QCOMPARE(on.out,
             QStringLiteral("Aggiornamento automatico attivato: ogni sera dalle 20:30 alle 23:30.\n"));
    QCOMPARE(quib({QStringLiteral("--schedule"), QStringLiteral("status")}, env).out,
             QStringLiteral("Aggiornamento automatico attivo: ogni sera dalle 20:30 alle 23:30.\n"));
    const Result off = quib({QStringLiteral("--schedule"), QStringLiteral("off")}, env);
    QCOMPARE(off.out, QStringLiteral("Aggiornamento automatico disattivato.\n"));
    QCOMPARE(quib({QStringLiteral("--schedule"), QStringLiteral("status")}, env).out,
             QStringLiteral("Aggiornamento automatico non attivo.\n"));
    if (wasOn)
        QCOMPARE(quib({QStringLiteral("--schedule"), QStringLiteral("on")}, env).code, 0);
}

// What Wine does not keep of the task (its trigger, principal and action), read from the
// definition it is registered from.
void TestSchedule::theWindowsTaskDefinition()
{
    const QString program = QStringLiteral("C:\\Program Files\\Quib & Co\\bin\\quib.exe");
    QXmlStreamReader xml(taskDefinitionXml(program));
    QMap<QString, QString> values; // by element name; every name holds one value here
    QString current;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement())
            current = xml.name().toString();
        else if (xml.isCharacters() && !xml.isWhitespace())
            values.insert(current, xml.text().toString());
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    QCOMPARE(values.value("Command"), program);
    QCOMPARE(values.value("Arguments"), QStringLiteral("--update --if-needed --notify"));
    QCOMPARE(values.value("StartBoundary").mid(10), QStringLiteral("T20:30:00"));
    QCOMPARE(values.value("Interval"), QStringLiteral("PT30M"));
    QCOMPARE(values.value("DaysInterval"), QStringLiteral("1"));
    // 20:30 plus the repetition's duration reaches 23:30, and no later half hour.
    QVERIFY(values.value("Duration") == QLatin1String("PT3H1M"));
    QCOMPARE(values.value("LogonType"), QStringLiteral("InteractiveToken"));
    QCOMPARE(values.value("StartWhenAvailable"), QStringLiteral("true"));
    QCOMPARE(values.value("DisallowStartIfOnBatteries"), QStringLiteral("false"));
    QCOMPARE(values.value("StopIfGoingOnBatteries"), QStringLiteral("false"));
    QCOMPARE(values.value("ExecutionTimeLimit"), QStringLiteral("PT15M"));
}

// A desktop action has no terminal: the answer must be asked for as a notification.
void TestSchedule::theDesktopActionsAskForANotification()
{
    QFile desktop(QStringLiteral(QUIB_SOURCE_DIR "/packaging/org.quib.quib.desktop"));
    QVERIFY(desktop.open(QIODevice::ReadOnly | QIODevice::Text));
    QStringList actions;
    bool inAction = false;
    for (const QString &line : QString::fromUtf8(desktop.readAll()).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1Char('[')))
            inAction = line.startsWith(QLatin1String("[Desktop Action "));
        else if (inAction && line.startsWith(QLatin1String("Exec=")))
            actions << line.mid(5);
    }
    QCOMPARE(actions, QStringList({QStringLiteral("quib --schedule on --notify"),
                                   QStringLiteral("quib --schedule off --notify")}));
}

QTEST_GUILESS_MAIN(TestSchedule)
#include "tst_schedule.moc"
