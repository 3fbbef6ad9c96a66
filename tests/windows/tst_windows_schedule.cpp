// quib.exe --schedule under Wine: the task registered from its XML definition, its settings read
// back from what the Task Scheduler stored, then told and removed; each user has a task of
// their own. Wine keeps the settings of a task but drops its triggers, principal and action
// (tst_schedule checks those in the definition).

#include "wine_rig.h"

#include <QFile>
#include <QTest>

class TestWindowsSchedule : public QObject
{
    Q_OBJECT
private slots:
    void theTaskIsRegisteredWithItsSettings();
};

void TestWindowsSchedule::theTaskIsRegisteredWithItsSettings()
{
    if (!WineRig::configured())
        QSKIP(
            "No Windows build: scripts/test-windows runs this with QUIB_WINDOWS_BUILD and QUIB_WINDOWS_KIT");
    WineRig wine;
    QString error;
    QVERIFY2(wine.boot(&error), qPrintable(error));
    const QString quib = WineRig::windowsPath(WineRig::windowsBuild() + QStringLiteral("/quib.exe"));
    // Two accounts of one computer; Wine names the Windows user after the Unix one.
    const auto as = [](const char *user) {
        QProcessEnvironment env;
        env.insert(QStringLiteral("USER"), QLatin1String(user));
        env.insert(QStringLiteral("LOGNAME"), QLatin1String(user));
        return env;
    };
    const auto scheduleAs = [&](const char *user, const char *action) {
        return wine.wine({quib, QStringLiteral("--schedule"), QLatin1String(action)}, 120000, as(user));
    };
    const auto schedule = [&](const char *action) { return scheduleAs("alice", action); };
    const QString tasks = wine.driveC() + QStringLiteral("/windows/system32/tasks/");
    const QString stored = tasks + QStringLiteral("Quib aggiornamento automatico (alice)");
    const QString bobs = tasks + QStringLiteral("Quib aggiornamento automatico (bob)");

    // Wine leaves the Task Scheduler service to start on demand, and it does not start that way
    // in a fresh prefix; on Windows it always runs. It starts with the prefix's next server.
    QVERIFY2(wine.reg({"add", "HKLM\\System\\CurrentControlSet\\Services\\Schedule", "/v", "Start", "/t",
                       "REG_DWORD", "/d", "2", "/f"},
                      &error),
             qPrintable(error));
    wine.stopServer();

    const WineRun before = schedule("status");
    QVERIFY2(before.exitCode == 0, before.err.constData());
    QCOMPARE(before.out, QByteArray("Aggiornamento automatico non attivo.\r\n"));

    const WineRun on = schedule("on");
    QVERIFY2(on.exitCode == 0, on.err.constData());
    QCOMPARE(on.out, QByteArray("Aggiornamento automatico attivato: ogni sera dalle 20:30 alle 23:30.\r\n"));
    QFile task(stored);
    QVERIFY2(task.open(QIODevice::ReadOnly), qPrintable(stored));
    const QString xml = QString::fromUtf8(task.readAll());
    task.close();
    for (const char *setting :
         {"<DisallowStartIfOnBatteries>false</DisallowStartIfOnBatteries>",
          "<StopIfGoingOnBatteries>false</StopIfGoingOnBatteries>",
          "<StartWhenAvailable>true</StartWhenAvailable>", "<ExecutionTimeLimit>PT15M</ExecutionTimeLimit>",
          "<MultipleInstancesPolicy>IgnoreNew</MultipleInstancesPolicy>", "<Enabled>true</Enabled>"})
        QVERIFY2(xml.contains(QLatin1String(setting)),
                 qPrintable(QLatin1String(setting) + QLatin1Char('\n') + xml));
    QVERIFY2(!xml.contains(QLatin1String("PT72H")), qPrintable(xml));

    const WineRun active = schedule("status");
    QCOMPARE(active.out,
             QByteArray("Aggiornamento automatico attivo: ogni sera dalle 20:30 alle 23:30.\r\n"));
    // Switching on again replaces the task, it does not fail.
    QCOMPARE(schedule("on").exitCode, 0);

    // Another user's schedule is a task of its own: neither replaces nor reports the other's.
    QCOMPARE(scheduleAs("bob", "status").out, QByteArray("Aggiornamento automatico non attivo.\r\n"));
    QCOMPARE(scheduleAs("bob", "on").exitCode, 0);
    QVERIFY(QFile::exists(bobs));
    QVERIFY(QFile::exists(stored));

    const WineRun off = schedule("off");
    QCOMPARE(off.exitCode, 0);
    QCOMPARE(off.out, QByteArray("Aggiornamento automatico disattivato.\r\n"));
    QVERIFY(!QFile::exists(stored));
    QCOMPARE(schedule("status").out, QByteArray("Aggiornamento automatico non attivo.\r\n"));
    QVERIFY(QFile::exists(bobs));
    QCOMPARE(scheduleAs("bob", "status").out,
             QByteArray("Aggiornamento automatico attivo: ogni sera dalle 20:30 alle 23:30.\r\n"));
    // Off when already off says so too.
    QCOMPARE(schedule("off").exitCode, 0);

    // An upgrade keeps the one task of older versions: it counts as on, and switching off or
    // on again removes it (or it would run a second update).
    QCOMPARE(scheduleAs("bob", "off").exitCode, 0);
    const QString legacy = tasks + QStringLiteral("Quib aggiornamento automatico");
    const auto registerLegacy = [&] {
        QFile xml(wine.driveC() + QStringLiteral("/legacy.xml"));
        if (!xml.open(QIODevice::WriteOnly))
            return false;
        xml.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                  "<Task version=\"1.2\" xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">\n"
                  "<Actions><Exec><Command>C:\\quib.exe</Command></Exec></Actions>\n</Task>\n");
        xml.close();
        const WineRun created = wine.wine(
            {"schtasks", "/Create", "/XML", "C:\\legacy.xml", "/TN", "Quib aggiornamento automatico"}, 60000);
        return created.exitCode == 0 && QFile::exists(legacy);
    };
    QVERIFY(registerLegacy());
    QCOMPARE(schedule("status").out,
             QByteArray("Aggiornamento automatico attivo: ogni sera dalle 20:30 alle 23:30.\r\n"));
    QCOMPARE(schedule("off").exitCode, 0);
    QVERIFY(!QFile::exists(legacy));
    QCOMPARE(schedule("status").out, QByteArray("Aggiornamento automatico non attivo.\r\n"));
    QVERIFY(registerLegacy());
    QCOMPARE(schedule("on").exitCode, 0);
    QVERIFY(!QFile::exists(legacy));
    QVERIFY(QFile::exists(stored));
}

QTEST_GUILESS_MAIN(TestWindowsSchedule)
#include "tst_windows_schedule.moc"
