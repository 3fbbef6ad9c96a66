#include "core/settings_store.h"
#include "panel_link/port_mapping.h"
#include "test_settings.h"

#include <QTest>

using Overrides = QMap<int, QString>;
Q_DECLARE_METATYPE(Overrides)

class TestPortMapping : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(m_settings.isValid()); }

    void mapping_data()
    {
        QTest::addColumn<int>("port");
        QTest::addColumn<Overrides>("overrides");
        QTest::addColumn<QStringList>("system");
        QTest::addColumn<bool>("windows");
        QTest::addColumn<QString>("device");
        const QStringList mixed = {"ttyS1", "ttyACM0", "ttyUSB10", "ttyS0", "ttyUSB2", "ttyS10", "ttyS2"};
        QTest::newRow("Windows port 3 is COM3")
            << 3 << Overrides{} << QStringList{"ttyUSB0"} << true << "COM3";
        QTest::newRow("Windows port 15 is COM15") << 15 << Overrides{} << QStringList{} << true << "COM15";
        QTest::newRow("an override wins on Windows")
            << 3 << Overrides{{3, "COM7"}} << QStringList{} << true << "COM7";
        QTest::newRow("an override wins over the system ports")
            << 1 << Overrides{{1, "/tmp/panel"}} << mixed << false << "/tmp/panel";
        QTest::newRow("an override of another port does not apply")
            << 1 << Overrides{{2, "/tmp/panel"}} << mixed << false << "/dev/ttyUSB2";
        QTest::newRow("an empty override is no override")
            << 1 << Overrides{{1, ""}} << mixed << false << "/dev/ttyUSB2";
        QTest::newRow("USB adapters come first, numerically")
            << 2 << Overrides{} << mixed << false << "/dev/ttyUSB10";
        QTest::newRow("then ACM devices") << 3 << Overrides{} << mixed << false << "/dev/ttyACM0";
        QTest::newRow("then the built-in ports") << 4 << Overrides{} << mixed << false << "/dev/ttyS0";
        QTest::newRow("ttyS2 comes before ttyS10") << 6 << Overrides{} << mixed << false << "/dev/ttyS2";
        QTest::newRow("the last built-in port") << 7 << Overrides{} << mixed << false << "/dev/ttyS10";
        QTest::newRow("a port beyond the list has no device") << 8 << Overrides{} << mixed << false << "";
        QTest::newRow("no serial ports at all") << 1 << Overrides{} << QStringList{} << false << "";
        QTest::newRow("port 0 has no device") << 0 << Overrides{} << mixed << false << "";
        QTest::newRow("other kinds follow the known ones")
            << 2 << Overrides{} << QStringList{"rfcomm0", "ttyAMA0", "ttyS0"} << false << "/dev/rfcomm0";
        QTest::newRow("a full path stays as it is")
            << 1 << Overrides{} << QStringList{"/dev/cu.usb1"} << false << "/dev/cu.usb1";
    }
    void mapping()
    {
        QFETCH(int, port);
        QFETCH(Overrides, overrides);
        QFETCH(QStringList, system);
        QFETCH(bool, windows);
        QFETCH(QString, device);
        QCOMPARE(mapPortToDevice(port, overrides, system, windows), device);
    }

    void settingsOverrideIsRead()
    {
        SettingsStore settings;
        settings.raw().setValue(QStringLiteral("Ports/COM9"), QStringLiteral("/tmp/quib-test-panel"));
        QCOMPARE(devicePathForPort(9, settings), QStringLiteral("/tmp/quib-test-panel"));
        settings.raw().remove(QStringLiteral("Ports/COM9"));
    }

private:
    TestSettings m_settings;
};

QTEST_GUILESS_MAIN(TestPortMapping)
#include "tst_panel_link_mapping.moc"
