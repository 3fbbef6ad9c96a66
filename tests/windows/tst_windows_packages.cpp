// The Windows setup and zip, made by cpack from the cross build: what they hold, and the
// setup installed silently under Wine, run, and uninstalled again.

#include "wine_rig.h"

#include <QDirIterator>
#include <QFile>
#include <QTest>

namespace {
// What quib.exe needs beside it, and the tools and data that come with it.
const QStringList shipped = {"bin/quib.exe",
                             "bin/quib-data-service.exe",
                             "bin/Qt6Core.dll",
                             "bin/Qt6Gui.dll",
                             "bin/Qt6Widgets.dll",
                             "bin/Qt6Network.dll",
                             "bin/Qt6SerialPort.dll",
                             "bin/platforms/qwindows.dll",
                             "bin/styles/qwindowsvistastyle.dll",
                             "bin/tls/qschannelbackend.dll",
                             "bin/imageformats/qjpeg.dll",
                             "bin/libgcc_s_seh-1.dll",
                             "bin/libstdc++-6.dll",
                             "bin/libwinpthread-1.dll",
                             "share/quib/sample-data/Estr.txt",
                             "share/quib/sample-data/banner.jpg"};
// Only for tests: never in a package.
const QStringList testOnly = {"bin/Qt6Test.dll", "bin/platforms/qoffscreen.dll", "bin/wine-pty-modem.so"};

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Shortcuts keep arguments and descriptions as UTF-16, the target's path also in the ANSI code page.
bool holdsText(const QByteArray &bytes, const QString &text)
{
    return bytes.contains(QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2)) ||
           bytes.contains(text.toLatin1());
}

QString missingOrExtra(const QString &root)
{
    QStringList wrong;
    for (const QString &path : shipped) {
        if (!QFileInfo(root + QLatin1Char('/') + path).isFile())
            wrong << QStringLiteral("missing ") + path;
    }
    for (const QString &path : testOnly) {
        if (QFileInfo::exists(root + QLatin1Char('/') + path))
            wrong << QStringLiteral("test-only ") + path;
    }
    // The rig's polling serial DLL must never be shipped.
    const QByteArray serial = fileBytes(root + QStringLiteral("/bin/Qt6SerialPort.dll"));
    if (serial.isEmpty() || serial == fileBytes(WineRig::kit() + QStringLiteral("/Qt6SerialPort-poll.dll")))
        wrong << QStringLiteral("Qt6SerialPort.dll is not Qt's own");
    return wrong.join(QStringLiteral(", "));
}
} // namespace

class TestWindowsPackages : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void zipHoldsTheProgramAndItsRuntime();
    void setupInstallsRunsAndUninstalls();

private:
    QString package(const QString &suffix) const
    {
        return WineRig::windowsBuild() +
               QStringLiteral("/quib-%1-%2").arg(QStringLiteral(QUIB_VERSION), suffix);
    }
    QTemporaryDir m_work;
    QString m_runRedirected;
};

void TestWindowsPackages::initTestCase()
{
    if (!WineRig::configured())
        QSKIP(
            "No Windows build: scripts/test-windows runs this with QUIB_WINDOWS_BUILD and QUIB_WINDOWS_KIT");
    QVERIFY(m_work.isValid());
    for (const QString &suffix : {QStringLiteral("setup.exe"), QStringLiteral("win64.zip")})
        QFile::remove(package(suffix));
    QProcess cpack;
    cpack.setWorkingDirectory(WineRig::windowsBuild());
    cpack.start(QStringLiteral(QUIB_CPACK), {"-G", "NSIS;ZIP"});
    QVERIFY(cpack.waitForFinished(600000));
    QVERIFY2(cpack.exitCode() == 0, cpack.readAllStandardOutput() + cpack.readAllStandardError());
    QString error;
    m_runRedirected = buildRunRedirected(m_work.path(), &error);
    QVERIFY2(!m_runRedirected.isEmpty(), qPrintable(error));
}

void TestWindowsPackages::zipHoldsTheProgramAndItsRuntime()
{
    const QString zip = package(QStringLiteral("win64.zip"));
    QVERIFY(QFileInfo(zip).isFile());
    const QString out = m_work.filePath(QStringLiteral("zip"));
    QVERIFY(QDir().mkpath(out));
    QProcess unpack;
    unpack.setWorkingDirectory(out);
    unpack.start(QStringLiteral(QUIB_CMAKE), {"-E", "tar", "xf", zip});
    QVERIFY(unpack.waitForFinished(120000));
    QCOMPARE(unpack.exitCode(), 0);
    const QString root = out + QStringLiteral("/quib-%1-win64").arg(QStringLiteral(QUIB_VERSION));
    const QString wrong = missingOrExtra(root);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
}

void TestWindowsPackages::setupInstallsRunsAndUninstalls()
{
    const QString setup = package(QStringLiteral("setup.exe"));
    QVERIFY(QFileInfo(setup).isFile());
    WineRig wine;
    QString error;
    QVERIFY2(wine.boot(&error), qPrintable(error));
    // The user's own setting, which the uninstall must leave.
    const QString settings = QStringLiteral("HKCU\\Software\\Quib\\Quib\\Settings");
    QVERIFY2(wine.reg({"add", settings, "/v", "COMport", "/d", "7", "/f"}, &error), qPrintable(error));

    const WineRun install = wine.wine({WineRig::windowsPath(setup), "/S"}, 300000);
    QVERIFY(install.finished);
    QCOMPARE(install.exitCode, 0);
    const QString folder = wine.driveC() + QStringLiteral("/Program Files/Quib");
    const QString wrong = missingOrExtra(folder);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    QVERIFY(QFileInfo(folder + QStringLiteral("/Uninstall.exe")).isFile());

    // The Start-menu folder: Quib with its icon, the scheduled update on and off, the uninstaller.
    QString menu;
    QDirIterator links(wine.driveC(), {"Quib.lnk"}, QDir::Files, QDirIterator::Subdirectories);
    if (links.hasNext())
        menu = QFileInfo(links.next()).path();
    QVERIFY2(!menu.isEmpty(), "no Start-menu entry Quib.lnk");
    const QByteArray quib = fileBytes(menu + QStringLiteral("/Quib.lnk"));
    QVERIFY(holdsText(quib, QStringLiteral("C:\\Program Files\\Quib\\bin\\quib.exe")));
    const QByteArray on = fileBytes(menu + QStringLiteral("/Quib - aggiornamento automatico (attiva).lnk"));
    // Both run quib.exe itself, which registers or removes the task and says what it did.
    QVERIFY(holdsText(on, QStringLiteral("C:\\Program Files\\Quib\\bin\\quib.exe")));
    QVERIFY(holdsText(on, QStringLiteral("--schedule on")));
    QVERIFY(holdsText(on, QStringLiteral("Quib: aggiornamento automatico (attiva)")));
    const QByteArray off =
        fileBytes(menu + QStringLiteral("/Quib - aggiornamento automatico (disattiva).lnk"));
    QVERIFY(holdsText(off, QStringLiteral("--schedule off")));
    QVERIFY(QFileInfo(menu + QStringLiteral("/Uninstall.lnk")).isFile());

    const WineRun version = wine.wine({WineRig::windowsPath(m_runRedirected),
                                       QStringLiteral("C:\\Program Files\\Quib\\bin\\quib.exe"), "--version"},
                                      60000);
    QVERIFY(version.finished);
    QCOMPARE(version.exitCode, 0);
    QCOMPARE(version.out.trimmed(), QByteArray("quib " QUIB_VERSION));

    // The uninstaller hands over to a copy of itself and returns at once.
    const WineRun uninstall =
        wine.wine({QStringLiteral("C:\\Program Files\\Quib\\Uninstall.exe"), "/S"}, 120000);
    QVERIFY(uninstall.finished);
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(folder + QStringLiteral("/bin/quib.exe")), 120000);
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(menu), 30000);
    const QString kept = wine.regQuery({settings, "/v", "COMport"});
    QVERIFY2(kept.contains(QRegularExpression("COMport\\s+REG_SZ\\s+7\\s")), qPrintable(kept));
}

QTEST_MAIN(TestWindowsPackages)
#include "tst_windows_packages.moc"
