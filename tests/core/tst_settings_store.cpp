// Which settings a SettingsStore opens: a test's file, a file named by QUIB_SETTINGS_FILE,
// or the user's own (the registry on Windows), and that the files really hold what is saved.

#include "core/settings_store.h"
#include "test_settings.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTest>

class TestSettingsStore : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(m_settings.isValid()); }
    void cleanup()
    {
        qunsetenv("QUIB_SETTINGS_FILE");
        SettingsStore::useFile(m_settings.file());
    }

    void whichSettings_data()
    {
        QTest::addColumn<bool>("chosen");
        QTest::addColumn<bool>("environment");
        QTest::addColumn<QString>("opened"); // "chosen", "environment" or "user"
        QTest::newRow("the file a test chose is used") << true << false << "chosen";
        QTest::newRow("the test's file wins over the environment's") << true << true << "chosen";
        QTest::newRow("the environment's file is used when nothing was chosen")
            << false << true << "environment";
        QTest::newRow("the user's settings are used when no file is named") << false << false << "user";
    }
    void whichSettings()
    {
        QFETCH(bool, chosen);
        QFETCH(bool, environment);
        QFETCH(QString, opened);
        const QString chosenFile = m_settings.folder() + QStringLiteral("/chosen.ini");
        const QString environmentFile = m_settings.folder() + QStringLiteral("/environment.ini");
        SettingsStore::useFile(chosen ? chosenFile : QString());
        if (environment)
            qputenv("QUIB_SETTINGS_FILE", environmentFile.toLocal8Bit());

        SettingsStore store;
        if (opened == QLatin1String("user")) {
            // Only looked at, never written: these are the real settings of whoever runs this.
            QCOMPARE(store.raw().format(), QSettings::NativeFormat);
            QCOMPARE(store.raw().organizationName(), QStringLiteral("Quib"));
            QCOMPARE(store.raw().applicationName(), QStringLiteral("Quib"));
            QCOMPARE(store.raw().scope(), QSettings::UserScope);
            return;
        }
        const QString expected = opened == QLatin1String("chosen") ? chosenFile : environmentFile;
        QCOMPARE(store.raw().format(), QSettings::IniFormat);
        QCOMPARE(QFileInfo(store.raw().fileName()), QFileInfo(expected));
        store.setValue(SettingsKeys::COMport, QStringLiteral("7"));
        store.raw().setValue(QStringLiteral("Ports/COM7"), QStringLiteral("/tmp/quib-panel"));
        store.sync();
        QCOMPARE(store.raw().status(), QSettings::NoError);

        const QSettings file(expected, QSettings::IniFormat);
        QCOMPARE(file.value(QStringLiteral("Settings/COMport")).toString(), QStringLiteral("7"));
        QCOMPARE(file.value(QStringLiteral("Ports/COM7")).toString(), QStringLiteral("/tmp/quib-panel"));
    }

    void aStoreOnAFileReadsWhatAnotherSaved()
    {
        const QString path = m_settings.folder() + QStringLiteral("/portable.ini");
        {
            SettingsStore writer(path);
            writer.setValue(SettingsKeys::AddrPanel, QStringLiteral("J"));
            writer.sync();
        }
        SettingsStore reader(path);
        QCOMPARE(reader.value(SettingsKeys::AddrPanel), QStringLiteral("J"));
        QVERIFY(!reader.contains(SettingsKeys::COMport));
        // The process-wide store is another file and saw nothing of it.
        QVERIFY(!TestSettings::contains(SettingsKeys::AddrPanel));
    }

    void theHelperWritesOnlyItsOwnFile()
    {
        TestSettings::clear();
        TestSettings::setValue(SettingsKeys::MainLeft, QStringLiteral("2880"));
        TestSettings::setPort(3, QStringLiteral("/tmp/quib-panel"));
        const QSettings file(m_settings.file(), QSettings::IniFormat);
        QCOMPARE(file.value(QStringLiteral("Settings/MainLeft")).toString(), QStringLiteral("2880"));
        QCOMPARE(file.value(QStringLiteral("Ports/COM3")).toString(), QStringLiteral("/tmp/quib-panel"));
        QCOMPARE(TestSettings::value(SettingsKeys::MainLeft), QStringLiteral("2880"));
        TestSettings::clear();
        QVERIFY(!TestSettings::contains(SettingsKeys::MainLeft));
    }

    void removingAGroupKeepsEveryOtherLine_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after"); // empty: the file is left alone
        const QByteArray mark = QByteArrayLiteral("\xEF\xBB\xBF");
        QTest::newRow("comments in and after the group stay")
            << QByteArray(
                   "# mine\n[Settings]\nCOMport=3\n\n[LastUpdate]\nTime=x\n; note\nEstr\\Write=completa\n"
                   "# the ports\n[Ports]\nCOM3=/dev/ttyUSB0\n")
            << QByteArray(
                   "# mine\n[Settings]\nCOMport=3\n\n; note\n# the ports\n[Ports]\nCOM3=/dev/ttyUSB0\n");
        QTest::newRow("a byte-order mark before the group, Windows line ends")
            << mark + "[LastUpdate]\r\nTime=x\r\n[Settings]\r\nCOMport=3\r\n"
            << mark + "[Settings]\r\nCOMport=3\r\n";
        QTest::newRow("the group twice, and a group below it")
            << QByteArray("[LastUpdate]\nTime=x\n[Settings]\nCOMport=3\n[LastUpdate]\nOk=1\n["
                          "LastUpdate\\Estr]\nDraw=d\n")
            << QByteArray("[Settings]\nCOMport=3\n");
        QTest::newRow("a key of the group written elsewhere: left alone")
            << QByteArray("[LastUpdate]\nTime=x\n[General]\nLastUpdate\\Ok=1\n") << QByteArray();
        QTest::newRow("a value that goes on in the next line goes with it")
            << QByteArray("[LastUpdate]\nTime=x\\\n[Settings]\n[Settings]\nCOMport=3\n")
            << QByteArray("[Settings]\nCOMport=3\n");
        QTest::newRow("no such group: left alone") << QByteArray("[Settings]\nCOMport=3\n") << QByteArray();
    }
    // What an older Quib left in the settings goes, and only that: what QSettings reads of the
    // rest stays the same, or the file is not touched at all.
    void removingAGroupKeepsEveryOtherLine()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        const QString path = m_settings.folder() + QStringLiteral("/edited.ini");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(before);
        file.close();
        SettingsStore store(path);
        QCOMPARE(store.removeGroupFromFile(QStringLiteral("LastUpdate")), !after.isEmpty());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), after.isEmpty() ? before : after);
        if (!after.isEmpty())
            QVERIFY(!store.raw().childGroups().contains(QStringLiteral("LastUpdate")));
    }

private:
    TestSettings m_settings;
};

QTEST_MAIN(TestSettingsStore)
#include "tst_settings_store.moc"
