#include "gui_test_support.h"

#include "core/panel_identity.h"
#include "core/program_state.h"
#include "core/settings_store.h"
#include "shell/banner_link.h"
#include "shell/special_folder.h"
#include "shell/start_up.h"
#include "widgets/window_position.h"

#include <QDir>
#include <QFile>
#include <QTest>

// Stored settings, the banner-link allow-list and the start-up state.
class TestShellRules : public QObject
{
    Q_OBJECT
    TestSettings m_settings;

private slots:
    void init() { TestSettings::clear(); }

    void comPortFromSetting_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("port");
        QTest::newRow("an absent setting gives port 5") << QString() << 5;
        QTest::newRow("a stored 12 is port 12") << "12" << 12;
        QTest::newRow("the first port is 1") << "1" << 1;
        QTest::newRow("the last port is 255") << "255" << 255;
        QTest::newRow("blanks around the number are tolerated") << " 7 " << 7;
        QTest::newRow("zero is no port and falls back") << "0" << 5;
        QTest::newRow("256 does not fit a byte and falls back") << "256" << 5;
        QTest::newRow("a negative number falls back") << "-3" << 5;
        QTest::newRow("a fraction is not a whole number") << "12.5" << 5;
        QTest::newRow("text falls back") << "COM3" << 5;
        QTest::newRow("a huge number falls back") << "99999999999999999999" << 5;
        QTest::newRow("an explicit sign falls back") << "+4" << 5;
    }
    void comPortFromSetting()
    {
        QFETCH(QString, stored);
        QFETCH(int, port);
        QCOMPARE(int(::comPortFromSetting(stored)), port);
    }

    void twipsFromSetting_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("twips");
        QTest::newRow("an absent edge is 1000 twips") << QString() << 1000;
        QTest::newRow("a stored decimal is taken") << "2880" << 2880;
        QTest::newRow("a negative edge (a screen to the left) is taken") << "-1440" << -1440;
        QTest::newRow("zero is taken") << "0" << 0;
        QTest::newRow("text falls back") << "left" << 1000;
        QTest::newRow("a fraction falls back") << "10.5" << 1000;
        QTest::newRow("a lone minus falls back") << "-" << 1000;
        QTest::newRow("a number too long for an int falls back") << "12345678901234" << 1000;
    }
    void twipsFromSetting()
    {
        QFETCH(QString, stored);
        QFETCH(int, twips);
        QCOMPARE(Twips::fromSetting(stored), twips);
    }

    void twipsAndPixels()
    {
        QCOMPARE(Twips::toPixels(1440, 96), 96);
        QCOMPARE(Twips::toPixels(1000, 96), 67);
        QCOMPARE(Twips::toPixels(1000, 144), 100);
        QCOMPARE(Twips::fromPixels(96, 96), 1440);
        QCOMPARE(Twips::fromPixels(100, 144), 1000);
        // Settings far off any screen still give a size Qt accepts.
        QVERIFY(Twips::toPixels(999999999, 96) <= QWIDGETSIZE_MAX);
        QVERIFY(Twips::toPixels(-999999999, 96) >= -QWIDGETSIZE_MAX);
    }

    void bannerLink_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("opens");
        QTest::newRow("an http address opens") << "http://www.example.com/offerta" << true;
        QTest::newRow("an https address with port and query opens")
            << "https://example.com:8443/a?b=c#d" << true;
        QTest::newRow("an upper-case scheme opens") << "HTTP://Example.com/" << true;
        QTest::newRow("the service's trailing line end is dropped") << "http://example.com/\r\n" << true;
        QTest::newRow("an empty link does nothing") << QString() << false;
        QTest::newRow("blanks only do nothing") << "   " << false;
        QTest::newRow("a file address is refused") << "file:///etc/passwd" << false;
        QTest::newRow("a javascript link is refused") << "javascript:alert(1)" << false;
        QTest::newRow("a UNC path is refused") << "\\\\server\\share\\run.exe" << false;
        QTest::newRow("a plain Windows path is refused") << "C:\\Windows\\system32\\calc.exe" << false;
        QTest::newRow("a plain Unix path is refused") << "/usr/bin/xterm" << false;
        QTest::newRow("an ftp address is refused") << "ftp://example.com/file" << false;
        QTest::newRow("a mailto link is refused") << "mailto:someone@example.com" << false;
        QTest::newRow("a data address is refused") << "data:text/html,<script>x</script>" << false;
        QTest::newRow("a scheme-relative address is refused") << "//example.com/x" << false;
        QTest::newRow("an address without host is refused") << "http:///path" << false;
        QTest::newRow("a user name is refused") << "http://bank.example@evil.example/" << false;
        QTest::newRow("a user name with password is refused") << "https://user:pw@example.com/" << false;
        QTest::newRow("an empty user-info is refused") << "http://@example.com/" << false;
        QTest::newRow("a blank inside the address is refused") << "http://exa mple.com/" << false;
        QTest::newRow("a line end inside the address is refused")
            << "http://example.com/\r\nfile:///x" << false;
        QTest::newRow("backslashes after the scheme are refused") << "http:\\\\example.com\\x" << false;
    }
    void bannerLink()
    {
        QFETCH(QString, link);
        QFETCH(bool, opens);
        const QUrl url = openableBannerLink(link);
        QCOMPARE(!url.isEmpty(), opens);
        if (opens) {
            QVERIFY(url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
            QVERIFY(!url.host().isEmpty());
        }
    }

    void startUpState()
    {
        TestSettings::setValue(SettingsKeys::COMport, QStringLiteral("300"));
        TestSettings::setValue(SettingsKeys::AddrPanel, QStringLiteral("J"));
        ProgramState state;
        state.gblnDebugMode = true;
        state.writeToPanel = false;
        state.gstrBannerURL = QStringLiteral("http://left.over/");
        SettingsStore settings;
        loadProgramState(state);

        const PanelIdentity panel = rememberedPanel(settings);

        QCOMPARE(state.gstrVersion, QStringLiteral("2.3"));
        QCOMPARE(int(panel.port), 5);
        QCOMPARE(panel.addressLetter, QStringLiteral("J"));
        QVERIFY(panel.panelNumber.isEmpty());
        QVERIFY(!state.gblnDebugMode);
        QVERIFY(state.writeToPanel);
        QVERIFY(state.gstrBannerURL.isEmpty());

        const QString folder = dataFolderPath();
        QVERIFY(folder.endsWith(QStringLiteral("Quib")));
        QVERIFY(QDir(folder).exists());
        QCOMPARE(state.gstrBannerPath, QDir::toNativeSeparators(folder + QStringLiteral("/banner.jpg")));
    }

    void dataFolderThatCannotBeMadeIsHarmless()
    {
        QTemporaryDir dir;
        const QString blocked = dir.filePath(QStringLiteral("Quib"));
        QFile file(blocked);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        ensureDataFolder(blocked);
        QVERIFY(QFileInfo(blocked).isFile());
        ensureDataFolder(blocked + QStringLiteral("/below/a/file"));
        QVERIFY(!QFileInfo::exists(blocked + QStringLiteral("/below")));
    }
};

QTEST_MAIN(TestShellRules)
#include "tst_shell_rules.moc"
