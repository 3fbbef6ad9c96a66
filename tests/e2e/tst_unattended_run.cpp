// The unattended `quib --update`: the desktop notification of a failed run on a private
// session bus, the journal's priority prefixes, and what the record keeps of such a run.

#include "data_service_fixture.h"
#include "emulator_fixture.h"
#include "session_bus_fixture.h"
#include "update_run.h"

#include <QTest>

#include <sys/stat.h>

namespace {
const QStringList behind = {"--lotto-draw", "032/14/03", "--supe-draw", "032/14/03"};

struct PanelOnCom3
{
    explicit PanelOnCom3(const QStringList &serviceArgs = {}) : panel(behind), service(serviceArgs)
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
    void noBusOrNoServiceChangesNothing_data();
    void noBusOrNoServiceChangesNothing();
    void theJournalGetsPriorities_data();
    void theJournalGetsPriorities();
    void theRecordKeepsWhoStartedTheRun_data();
    void theRecordKeepsWhoStartedTheRun();
};

void TestUnattendedRun::aFailedRunIsNotified_data()
{
    QTest::addColumn<QStringList>("serviceArgs");
    QTest::addColumn<bool>("panel");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("body"); // empty: no notification

    const QStringList notify = {"--update", "--if-needed", "--notify"};
    QTest::newRow("a data set missing: the verdict")
        << QStringList{"--status", "500", "--fault-word", "Estr"} << true << notify << 1
        << "Aggiornamento incompleto: Lotto (errore 500).";
    QTest::newRow("no panel: the line that ended the run")
        << QStringList() << false << notify << 1 << "Impossibile comunicare con il pannello!";
    QTest::newRow("a good run: none") << QStringList() << true << notify << 0 << QString();
    QTest::newRow("a failed run without --notify: none")
        << QStringList{"--status", "500", "--fault-word", "Estr"} << true << QStringList{"--update"} << 1
        << QString();
}

void TestUnattendedRun::aFailedRunIsNotified()
{
    QFETCH(QStringList, serviceArgs);
    QFETCH(bool, panel);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, body);

    SessionBusFixture bus;
    QVERIFY2(bus.isReady(), "dbus-daemon did not start");
    PanelOnCom3 rig(serviceArgs);
    QVERIFY2(rig.isReady(), qPrintable(rig.errorText()));
    if (!panel) // COM3 points at nothing, as every other port does
        rig.quib.ports[3] = rig.quib.settingsFile() + QStringLiteral(".none");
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
        PanelOnCom3 rig({"--status", "500", "--fault-word", "Estr"});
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
    QTest::addColumn<bool>("journal");
    QTest::newRow("JOURNAL_STREAM names standard error: prefixed") << true;
    QTest::newRow("JOURNAL_STREAM names another file: as on a terminal") << false;
}

void TestUnattendedRun::theJournalGetsPriorities()
{
    QFETCH(bool, journal);
    PanelOnCom3 rig({"--status", "500", "--fault-word", "Estr"});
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
    rig.quib.environment[QStringLiteral("JOURNAL_STREAM")] = journalStreamOf(journal ? errPath : otherPath);
    QVERIFY(!rig.quib.environment.value(QStringLiteral("JOURNAL_STREAM")).isEmpty());

    const UpdateRun run = rig.quib.run();
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 1);
    const QString prefix = journal ? QStringLiteral("<3>") : QString();
    QCOMPARE(readAll(errPath), prefix + QStringLiteral("Quib: errore (500 : Internal Server Error)\n"));
    // Standard output, the progress log, carries no prefix.
    QVERIFY2(!run.out.contains(QLatin1Char('<')), qPrintable(run.out));
    QVERIFY(run.out.endsWith(QStringLiteral("Aggiornamento incompleto: Lotto (errore 500).\r\n")));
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
    QCOMPARE(rig.quib.storedSetting(QStringLiteral("LastUpdate/Origin")), origin);
}

QTEST_GUILESS_MAIN(TestUnattendedRun)
#include "tst_unattended_run.moc"
