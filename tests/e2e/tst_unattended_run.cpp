// The unattended `quib --update`: the desktop notification of a failed run on a private
// session bus, the journal's priority prefixes, and what the record keeps of such a run.

#include "data_service_fixture.h"
#include "emulator_fixture.h"
#include "panel_on_com3.h"
#include "session_bus_fixture.h"
#include "update_run.h"

#include <QTest>

#include <QDir>
#include <QFileInfo>
#include <QSerialPort>

#include <sys/stat.h>
#include <unistd.h>

namespace {
QString journalStreamOf(const QString &path)
{
    struct stat facts
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &facts) != 0)
        return QString();
    return QStringLiteral("%1:%2").arg(qulonglong(facts.st_dev)).arg(qulonglong(facts.st_ino));
}

QString readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}
} // namespace

class TestUnattendedRun : public QObject
{
    Q_OBJECT

private slots:
    void aFailedRunIsNotified_data();
    void aFailedRunIsNotified();
    void aFailedRunTakesThePlaceOfTheLastNotice();
    void noBusOrNoServiceChangesNothing_data();
    void noBusOrNoServiceChangesNothing();
    void theJournalGetsPriorities_data();
    void theJournalGetsPriorities();
    void theRecordKeepsWhoStartedTheRun_data();
    void theRecordKeepsWhoStartedTheRun();
    void aSettingsFileThatCannotBeUsedIsNamed_data();
    void aSettingsFileThatCannotBeUsedIsNamed();
};

void TestUnattendedRun::aFailedRunIsNotified_data()
{
    QTest::addColumn<QStringList>("serviceArgs");
    QTest::addColumn<bool>("panel");
    QTest::addColumn<bool>("held"); // another program holds the panel's port
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("body"); // empty: no notification

    const QStringList notify = {"--update", "--if-needed", "--notify"};
    QTest::newRow("a data set missing: the verdict")
        << QStringList{"--status", "500", "--fault-word", "Estr"} << true << false << notify << 1
        << "Aggiornamento incompleto: Lotto (errore 500).";
    QTest::newRow("no panel: the line that ended the run")
        << QStringList() << false << false << notify << 1 << "Impossibile comunicare con il pannello!";
    // The search's last line says why: "Porta <device> occupata ...".
    QTest::newRow("the port held by another program: why")
        << QStringList() << true << true << notify << 1
        << "occupata da un altro programma: chiuderlo e riprovare.";
    QTest::newRow("a good run: none") << QStringList() << true << false << notify << 0 << QString();
    QTest::newRow("a failed run without --notify: none")
        << QStringList{"--status", "500", "--fault-word", "Estr"} << true << false << QStringList{"--update"}
        << 1 << QString();
}

void TestUnattendedRun::aFailedRunIsNotified()
{
    QFETCH(QStringList, serviceArgs);
    QFETCH(bool, panel);
    QFETCH(bool, held);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, body);

    SessionBusFixture bus;
    QVERIFY2(bus.isReady(), "dbus-daemon did not start");
    PanelOnCom3 rig({}, serviceArgs);
    QVERIFY2(rig.isReady(), qPrintable(rig.errorText()));
    if (!panel) // COM3 points at nothing, as every other port does
        rig.quib.ports[3] = rig.quib.settingsFile() + QStringLiteral(".none");
    QSerialPort holder(rig.panel.slavePath()); // its lock file names this process
    if (held) {
        QVERIFY2(holder.open(QIODevice::ReadWrite), qPrintable(holder.errorString()));
        body = QStringLiteral("Porta %1 %2").arg(rig.panel.slavePath(), body);
    }
    rig.quib.arguments = arguments;
    rig.quib.environment[QStringLiteral("DBUS_SESSION_BUS_ADDRESS")] = bus.address();

    const UpdateRun run = rig.quib.run();
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, exitCode);
    const QList<ReceivedNotice> received = bus.received();
    if (body.isEmpty()) {
        QCOMPARE(received.size(), 0);
        return;
    }
    QCOMPARE(received.size(), 1);
    QCOMPARE(received[0].appName, QStringLiteral("Quib"));
    QCOMPARE(received[0].summary, QStringLiteral("Aggiornamento del pannello non riuscito"));
    QCOMPARE(received[0].body, body);
}

// Fifteen failed evening runs leave one notification: each names the id of the one before, as
// the service gave it, kept in the state folder.
void TestUnattendedRun::aFailedRunTakesThePlaceOfTheLastNotice()
{
    SessionBusFixture bus;
    QVERIFY2(bus.isReady(), "dbus-daemon did not start");
    PanelOnCom3 rig({}, {"--status", "500", "--fault-word", "Estr"});
    QVERIFY2(rig.isReady(), qPrintable(rig.errorText()));
    rig.quib.arguments = {"--update", "--if-needed", "--notify"};
    rig.quib.environment[QStringLiteral("DBUS_SESSION_BUS_ADDRESS")] = bus.address();
    for (int run = 0; run < 3; ++run)
        QCOMPARE(rig.quib.run().exitCode, 1);
    const QList<ReceivedNotice> received = bus.received();
    QCOMPARE(received.size(), 3);
    QCOMPARE(received[0].replacesId, 0u);
    QCOMPARE(received[1].replacesId, received[0].id);
    QCOMPARE(received[2].replacesId, received[0].id);
    QCOMPARE(readAll(rig.quib.stateFolder() + QStringLiteral("/Quib/notification-id")),
             QStringLiteral("%1\n").arg(received[0].id));
}

void TestUnattendedRun::noBusOrNoServiceChangesNothing_data()
{
    QTest::addColumn<bool>("bus");
    QTest::newRow("no session bus at all") << false;
    QTest::newRow("a bus without a notification service") << true;
}

// The run ends as it would without --notify: the same log, the same lines, the same status.
void TestUnattendedRun::noBusOrNoServiceChangesNothing()
{
    QFETCH(bool, bus);
    SessionBusFixture emptyBus(false);
    QVERIFY(!bus || emptyBus.isReady());
    QTemporaryDir nowhere;
    const QString address =
        bus ? emptyBus.address() : QStringLiteral("unix:path=") + nowhere.filePath(QStringLiteral("bus"));
    // Each on a panel and a service of its own, so both find the same state.
    const auto runWith = [&address](const QStringList &arguments) {
        PanelOnCom3 rig({}, {"--status", "500", "--fault-word", "Estr"});
        if (!rig.isReady())
            return UpdateRun();
        rig.quib.arguments = arguments;
        rig.quib.environment[QStringLiteral("DBUS_SESSION_BUS_ADDRESS")] = address;
        return rig.quib.run();
    };
    const UpdateRun plain = runWith({QStringLiteral("--update")});
    const UpdateRun notified = runWith({QStringLiteral("--update"), QStringLiteral("--notify")});
    QVERIFY(plain.finished && notified.finished);
    QCOMPARE(notified.exitCode, 1);
    QCOMPARE(notified.exitCode, plain.exitCode);
    QCOMPARE(notified.out, plain.out);
    QCOMPARE(notified.err, plain.err);
    QVERIFY2(notified.wallMs < plain.wallMs + 3000, qPrintable(QString::number(notified.wallMs)));
}

void TestUnattendedRun::theJournalGetsPriorities_data()
{
    QTest::addColumn<QString>("stream"); // what JOURNAL_STREAM names
    QTest::newRow("standard error: its lines prefixed") << "stderr";
    QTest::newRow("standard output and error, as systemd connects both: the verdict a warning") << "both";
    QTest::newRow("another file: as on a terminal") << "other";
}

void TestUnattendedRun::theJournalGetsPriorities()
{
    QFETCH(QString, stream);
    PanelOnCom3 rig({}, {"--status", "500", "--fault-word", "Estr"});
    QVERIFY2(rig.isReady(), qPrintable(rig.errorText()));
    QTemporaryDir dir;
    const QString errPath = dir.filePath(QStringLiteral("stderr"));
    const QString otherPath = dir.filePath(QStringLiteral("other"));
    QFile err(errPath);
    QFile other(otherPath);
    QVERIFY(err.open(QIODevice::WriteOnly) && other.open(QIODevice::WriteOnly));
    err.close();
    other.close();
    rig.quib.errorFile = errPath;
    if (stream == QLatin1String("both"))
        rig.quib.outputFile = errPath;
    rig.quib.environment[QStringLiteral("JOURNAL_STREAM")] =
        journalStreamOf(stream == QLatin1String("other") ? otherPath : errPath);
    QVERIFY(!rig.quib.environment.value(QStringLiteral("JOURNAL_STREAM")).isEmpty());

    const UpdateRun run = rig.quib.run();
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 1);
    const QString error = QStringLiteral("Quib: errore (500 : Internal Server Error)\n");
    const QString verdict = QStringLiteral("Aggiornamento incompleto: Lotto (errore 500).\n");
    if (stream == QLatin1String("both")) {
        // One stream: the progress log at the stream's own level, but for the error and the verdict.
        const QStringList lines = readAll(errPath).split(QLatin1Char('\n'));
        QStringList prefixed;
        for (const QString &line : lines)
            if (line.startsWith(QLatin1Char('<')))
                prefixed << line + QLatin1Char('\n');
        QCOMPARE(prefixed, QStringList({QStringLiteral("<3>") + error, QStringLiteral("<4>") + verdict}));
        QVERIFY(readAll(errPath).endsWith(QStringLiteral("<4>") + verdict));
        return;
    }
    const QString prefix = stream == QLatin1String("stderr") ? QStringLiteral("<3>") : QString();
    QCOMPARE(readAll(errPath), prefix + error);
    // Standard output, the progress log, is no journal stream here: it carries no prefix.
    QVERIFY2(!run.out.contains(QLatin1Char('<')), qPrintable(run.out));
    QVERIFY(run.out.endsWith(verdict));
}

void TestUnattendedRun::theRecordKeepsWhoStartedTheRun_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("origin");
    QTest::newRow("the timer's run") << QStringList{"--update", "--if-needed", "--notify"} << "automatico";
    QTest::newRow("a run typed by hand") << QStringList{"--update"} << "comando";
}

void TestUnattendedRun::theRecordKeepsWhoStartedTheRun()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, origin);
    PanelOnCom3 rig;
    QVERIFY2(rig.isReady(), qPrintable(rig.errorText()));
    rig.quib.arguments = arguments;
    rig.quib.environment[QStringLiteral("DBUS_SESSION_BUS_ADDRESS")] =
        QStringLiteral("unix:path=/nonexistent");
    const UpdateRun run = rig.quib.run();
    QVERIFY(run.finished);
    QCOMPARE(rig.quib.storedRecord(QStringLiteral("LastUpdate/Origin")), origin);
}

void TestUnattendedRun::aSettingsFileThatCannotBeUsedIsNamed_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("reason");
    const QString notRegular = QStringLiteral("non è un file normale");
    const QString garbage = QStringLiteral("il contenuto non è nel formato delle impostazioni");
    const QString unreadable = QStringLiteral("non leggibile (Permission denied)");
    for (const char *command : {"--update", "--status"}) {
        QTest::addRow("a FIFO, %s", command) << "fifo" << command << notRegular;
        QTest::addRow("a folder, %s", command) << "folder" << command << notRegular;
        QTest::addRow("garbage, %s", command) << "garbage" << command << garbage;
        QTest::addRow("unreadable, %s", command) << "unreadable" << command << unreadable;
    }
}

// One line names the file and what is wrong; nothing waits on a FIFO, no port is tried and the
// file is left as it was.
void TestUnattendedRun::aSettingsFileThatCannotBeUsedIsNamed()
{
    QFETCH(QString, kind);
    QFETCH(QString, command);
    QFETCH(QString, reason);
    UpdateCommand quib;
    quib.arguments.clear(); // the command comes last, after setpriv's own arguments if any
    const QString file = quib.settingsFile();
    QFile::remove(file);
    const QByteArray garbage = QByteArrayLiteral("\x89PNG\r\n\x1a\n\0\0\0\rIHDR binary, not settings");
    if (kind == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(file));
    } else {
        QFile conf(file);
        QVERIFY(conf.open(QIODevice::WriteOnly));
        conf.write(kind == QLatin1String("garbage") ? garbage : QByteArray("[Settings]\nCOMport=3\n"));
        conf.close();
        if (kind == QLatin1String("unreadable")) {
            QVERIFY(QFile::setPermissions(file, QFileDevice::Permissions()));
            // Root reads anything: the program runs as nobody for this case.
            if (::geteuid() == 0) {
                QCOMPARE(::chmod(QFile::encodeName(QFileInfo(file).path()).constData(), 0755), 0);
                quib.arguments = {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                  QStringLiteral("--clear-groups"), QStringLiteral(QUIB_PATH)};
                quib.program = QStringLiteral("setpriv");
            }
        }
    }
    quib.writeSettings = false;
    quib.arguments << command;
    const UpdateRun run = quib.run(30000);
    QVERIFY2(run.finished, "the run waited on the settings file");
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.err, QStringLiteral("Quib: impostazioni ignorate, %1: %2.\n").arg(file, reason));
    if (command == QLatin1String("--update"))
        QCOMPARE(run.out, QString()); // no port was looked at
    else
        QCOMPARE(run.out, QStringLiteral("Nessun aggiornamento registrato.\n"));
    if (kind == QLatin1String("garbage")) {
        QVERIFY(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        QFile conf(file);
        QVERIFY(conf.open(QIODevice::ReadOnly));
        QCOMPARE(conf.readAll(), garbage);
    }
    const QFileInfo after(file);
    QCOMPARE(after.isDir(), kind == QLatin1String("folder"));
    QCOMPARE(after.isFile(), kind == QLatin1String("garbage") || kind == QLatin1String("unreadable"));
}

QTEST_GUILESS_MAIN(TestUnattendedRun)
#include "tst_unattended_run.moc"
