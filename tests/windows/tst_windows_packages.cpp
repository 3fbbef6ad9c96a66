// The Windows setup and zip, made by cpack from the cross build: what they hold, what the
// programs say about themselves, and under Wine the life of an install: an older setup built
// from the same tree with another version number, the current one over it, the current one
// again, an older one refused, and the uninstall.

#include "wine_rig.h"

#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QTest>

namespace {
// What quib.exe needs beside it, and what every package says about its licences.
const QStringList program = {"bin/quib.exe",
                             "bin/quib.com",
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
                             "LICENSE.txt",
                             "README.txt",
                             "licenses/THIRD-PARTY-NOTICES.txt",
                             "licenses/LGPL-3.txt",
                             "licenses/GPL-3.txt",
                             "licenses/GCC-RUNTIME-LIBRARY-EXCEPTION.txt",
                             "licenses/winpthreads.txt"};
// The demo's tools: the zip has them in a folder of their own, the setup not at all.
const QStringList demo = {"demo/quib-data-service.exe", "demo/Qt6Core.dll",
                          "demo/Qt6Network.dll",        "demo/libstdc++-6.dll",
                          "demo/sample-data/Estr.txt",  "demo/sample-data/banner.jpg"};
// Only for tests, or not needed beside Schannel: never in a package.
const QStringList never = {"bin/Qt6Test.dll", "bin/platforms/qoffscreen.dll", "bin/wine-pty-modem.so",
                           "bin/tls/qcertonlybackend.dll", "bin/quib-data-service.exe"};
const QStringList runtime = {"libgcc_s_seh-1.dll", "libstdc++-6.dll", "libwinpthread-1.dll"};

const QString taskName = QStringLiteral("Quib aggiornamento automatico");
const QString uninstallRoot = QStringLiteral("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall");
const QString environment =
    QStringLiteral("HKLM\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment");
const QString settings = QStringLiteral("HKCU\\Software\\Quib\\Quib\\Settings");
const QString installed = QStringLiteral("C:\\Program Files\\Quib");

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray output(const QString &program, const QStringList &args)
{
    QProcess process;
    process.start(program, args);
    process.waitForFinished(60000);
    return process.readAllStandardOutput();
}

// The version a release before this one would have.
QString olderVersion()
{
    const QStringList parts = QStringLiteral(QUIB_VERSION).split(QLatin1Char('.'));
    const int major = parts.value(0).toInt();
    const int minor = parts.value(1).toInt();
    return minor > 0 ? QStringLiteral("%1.%2").arg(major).arg(minor - 1)
                     : QStringLiteral("%1.9").arg(major - 1);
}

// Shortcuts keep arguments and descriptions as UTF-16, the target's path also in the ANSI code page.
bool holdsText(const QByteArray &bytes, const QString &text)
{
    return bytes.contains(QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2)) ||
           bytes.contains(text.toLatin1());
}

QString unstrippedRuntime(const QString &name)
{
    return QFileInfo(QString::fromLocal8Bit(output(QStringLiteral("x86_64-w64-mingw32-g++-posix"),
                                                   {QStringLiteral("-print-file-name=") + name})
                                                .trimmed()))
        .canonicalFilePath();
}

QString wrongContents(const QString &root, bool withDemo)
{
    QStringList wrong;
    for (const QString &path : program) {
        if (!QFileInfo(root + QLatin1Char('/') + path).isFile())
            wrong << QStringLiteral("missing ") + path;
    }
    for (const QString &path : demo) {
        if (QFileInfo(root + QLatin1Char('/') + path).isFile() != withDemo)
            wrong << (withDemo ? QStringLiteral("missing ") : QStringLiteral("demo tool ")) + path;
    }
    if (!withDemo && QFileInfo::exists(root + QStringLiteral("/demo")))
        wrong << QStringLiteral("a demo folder");
    for (const QString &path : never) {
        if (QFileInfo::exists(root + QLatin1Char('/') + path))
            wrong << QStringLiteral("unwanted ") + path;
    }
    // The rig's polling serial DLL must never be shipped.
    const QByteArray serial = fileBytes(root + QStringLiteral("/bin/Qt6SerialPort.dll"));
    if (serial.isEmpty() || serial == fileBytes(WineRig::kit() + QStringLiteral("/Qt6SerialPort-poll.dll")))
        wrong << QStringLiteral("Qt6SerialPort.dll is not Qt's own");
    // The runtime DLLs as the compiler has them carry their debug sections.
    for (const QString &name : runtime) {
        const QString shipped = root + QStringLiteral("/bin/") + name;
        const QString original = unstrippedRuntime(name);
        const QByteArray sections = output(QStringLiteral("x86_64-w64-mingw32-objdump"), {"-h", shipped});
        if (original.isEmpty() || QFileInfo(shipped).size() >= QFileInfo(original).size() ||
            sections.contains(".debug_") || !sections.contains(".text"))
            wrong << QStringLiteral("not stripped ") + name;
    }
    const QByteArray notices = fileBytes(root + QStringLiteral("/licenses/THIRD-PARTY-NOTICES.txt"));
    for (const char *needle : {"Lesser General Public License version 3", "download.qt.io",
                               "Runtime Library Exception", "winpthreads"}) {
        if (!notices.contains(needle))
            wrong << QStringLiteral("notices without ") + QLatin1String(needle);
    }
    if (!fileBytes(root + QStringLiteral("/licenses/GCC-RUNTIME-LIBRARY-EXCEPTION.txt"))
             .contains("Version 3.1"))
        wrong << QStringLiteral("no GCC runtime library exception");
    if (!fileBytes(root + QStringLiteral("/LICENSE.txt")).contains("MIT License"))
        wrong << QStringLiteral("no Quib licence");
    const QByteArray readme = fileBytes(root + QStringLiteral("/README.txt"));
    if (!readme.contains("Quib " QUIB_VERSION " for Windows") || !readme.contains("/S"))
        wrong << QStringLiteral("README.txt without its version or the silent install");
    return wrong.join(QStringLiteral(", "));
}

using RegistryKeys = QMap<QString, QMap<QString, QString>>; // key => value name => "TYPE data"

// `reg query /s` parsed: each key under root with its values.
RegistryKeys registryKeys(WineRig &wine, const QString &root)
{
    RegistryKeys keys;
    QString current;
    static const QRegularExpression value(QStringLiteral("^ {4}(\\S.*?) {4}(REG_\\w+) {4}(.*)$"));
    const QStringList lines = wine.regQuery({root, "/s"}).split(QRegularExpression(QStringLiteral("\r?\n")));
    for (const QString &line : lines) {
        if (line.startsWith(QLatin1String("HKEY_"))) {
            current = line.mid(line.lastIndexOf(QLatin1Char('\\')) + 1);
            keys[current];
            continue;
        }
        const QRegularExpressionMatch match = value.match(line);
        if (match.hasMatch() && !current.isEmpty())
            keys[current][match.captured(1)] = match.captured(2) + QLatin1Char(' ') + match.captured(3);
    }
    return keys;
}

// Every uninstall entry of Quib must be the one "Quib", holding this version.
QString wrongEntry(WineRig &wine, const QString &version)
{
    const RegistryKeys keys = registryKeys(wine, uninstallRoot);
    QStringList quib;
    for (auto key = keys.begin(); key != keys.end(); ++key) {
        if (key.key().startsWith(QLatin1String("Quib")) || key.value().value("DisplayName").contains("Quib"))
            quib << key.key();
    }
    if (quib != QStringList{QStringLiteral("Quib")})
        return QStringLiteral("uninstall entries: ") + quib.join(QStringLiteral(" | "));
    const QMap<QString, QString> entry = keys.value(QStringLiteral("Quib"));
    const QMap<QString, QString> expected = {
        {"DisplayName", "REG_SZ Quib"},
        {"DisplayVersion", "REG_SZ " + version},
        {"Publisher", "REG_SZ Quib developers"},
        {"DisplayIcon", "REG_SZ " + installed + "\\bin\\quib.exe,0"},
        {"InstallLocation", "REG_SZ " + installed},
        {"UninstallString", "REG_SZ \"" + installed + "\\Uninstall.exe\""},
        {"QuietUninstallString", "REG_SZ \"" + installed + "\\Uninstall.exe\" /S"},
        {"NoModify", "REG_DWORD 0x1"},
        {"NoRepair", "REG_DWORD 0x1"}};
    QStringList wrong;
    for (auto field = expected.begin(); field != expected.end(); ++field) {
        if (entry.value(field.key()) != field.value())
            wrong << QStringLiteral("%1 is \"%2\"").arg(field.key(), entry.value(field.key()));
    }
    // In KB: the install without debug sections is near 29 MB.
    const QString size = entry.value(QStringLiteral("EstimatedSize"));
    bool ok = false;
    const uint kb = size.section(QLatin1Char(' '), 1).toUInt(&ok, 16);
    if (!size.startsWith(QLatin1String("REG_DWORD 0x")) || !ok || kb < 10 * 1024 || kb > 35 * 1024)
        wrong << QStringLiteral("EstimatedSize is \"%1\"").arg(size);
    return wrong.join(QStringLiteral(", "));
}

struct WindowsResource
{
    QByteArray text; // as windres writes it back
    QByteArray headers;
    QByteArray raw; // NSIS keeps its manifest where windres does not show it as text
};

WindowsResource readResource(const QString &file)
{
    return {output(QStringLiteral("x86_64-w64-mingw32-windres"), {"-i", file, "-J", "coff", "-O", "rc"}),
            output(QStringLiteral("x86_64-w64-mingw32-objdump"), {"-p", file}), fileBytes(file)};
}
} // namespace

class TestWindowsPackages : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void zipHoldsTheProgramTheLicencesAndTheDemo();
    void programsDescribeThemselves_data();
    void programsDescribeThemselves();
    void upgradeReinstallRefuseUninstall();
    void consoleTwinWritesTextToAConsoleAsText();

private:
    QString package(const QString &version, const QString &suffix) const
    {
        return QStringLiteral("%1/quib-%2-%3").arg(m_packages, version, suffix);
    }
    QTemporaryDir m_work;
    QString m_packages;
};

void TestWindowsPackages::initTestCase()
{
    if (!WineRig::configured())
        QSKIP(
            "No Windows build: scripts/test-windows runs this with QUIB_WINDOWS_BUILD and QUIB_WINDOWS_KIT");
    QVERIFY(m_work.isValid());
    m_packages = m_work.filePath(QStringLiteral("packages"));
    // The current packages and an older setup from the same build, side by side.
    QProcess current;
    QProcess older;
    for (QProcess *cpack : {&current, &older})
        cpack->setWorkingDirectory(WineRig::windowsBuild());
    current.start(QStringLiteral(QUIB_CPACK), {"-G", "NSIS;ZIP", "-B", m_packages});
    older.start(QStringLiteral(QUIB_CPACK), {"-G", "NSIS", "-B", m_work.filePath(QStringLiteral("older")),
                                             "-D", "CPACK_PACKAGE_VERSION=" + olderVersion()});
    for (QProcess *cpack : {&current, &older}) {
        QVERIFY(cpack->waitForFinished(600000));
        QVERIFY2(cpack->exitCode() == 0, cpack->readAllStandardOutput() + cpack->readAllStandardError());
    }
    QVERIFY(QFile::rename(m_work.filePath(QStringLiteral("older/quib-%1-setup.exe").arg(olderVersion())),
                          package(olderVersion(), QStringLiteral("setup.exe"))));
}

void TestWindowsPackages::zipHoldsTheProgramTheLicencesAndTheDemo()
{
    const QString zip = package(QStringLiteral(QUIB_VERSION), QStringLiteral("win64.zip"));
    QVERIFY(QFileInfo(zip).isFile());
    const QString out = m_work.filePath(QStringLiteral("zip"));
    QVERIFY(QDir().mkpath(out));
    QProcess unpack;
    unpack.setWorkingDirectory(out);
    unpack.start(QStringLiteral(QUIB_CMAKE), {"-E", "tar", "xf", zip});
    QVERIFY(unpack.waitForFinished(120000));
    QCOMPARE(unpack.exitCode(), 0);
    const QString wrong =
        wrongContents(out + QStringLiteral("/quib-%1-win64").arg(QStringLiteral(QUIB_VERSION)), true);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
}

void TestWindowsPackages::programsDescribeThemselves_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("needles");
    const QString build = WineRig::windowsBuild();
    const QStringList version = {"VALUE \"ProductName\", \"Quib\"",
                                 "VALUE \"CompanyName\", \"Quib developers\"",
                                 "VALUE \"FileVersion\", \"" QUIB_VERSION "\""};
    QTest::newRow("quib.exe") << build + "/quib.exe"
                              << version +
                                     QStringList{
                                         "Subsystem\t\t00000002",
                                         "level=\"\"asInvoker\"\"",
                                         "supportedOS Id=\"\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"\"",
                                         ">PerMonitorV2</dpiAwareness>",
                                         ">true/pm</dpiAware>",
                                         ">true</longPathAware>",
                                         ">UTF-8</activeCodePage>"};
    QTest::newRow("quib.com") << build + "/quib.com" << version + QStringList{"Subsystem\t\t00000003"};
    QTest::newRow("Uninstall.exe") << build + "/packaging-windows/Uninstall.exe"
                                   << version + QStringList{"Subsystem\t\t00000002"};
    QTest::newRow("setup") << package(QUIB_VERSION, "setup.exe")
                           << version + QStringList{">true</dpiAware>", "level=\"requireAdministrator\""};
}

void TestWindowsPackages::programsDescribeThemselves()
{
    QFETCH(QString, file);
    QFETCH(QStringList, needles);
    const WindowsResource resource = readResource(file);
    QVERIFY2(!resource.text.isEmpty(), qPrintable(file));
    for (const QString &needle : needles) {
        const QByteArray bytes = needle.toUtf8();
        QVERIFY2(resource.text.contains(bytes) || resource.headers.contains(bytes) ||
                     (file.endsWith(QLatin1String("setup.exe")) && resource.raw.contains(bytes)),
                 qPrintable(needle));
    }
}

void TestWindowsPackages::upgradeReinstallRefuseUninstall()
{
    WineRig wine;
    QString error;
    QVERIFY2(wine.boot(&error), qPrintable(error));
    QVERIFY2(wine.startScheduler(&error), qPrintable(error));
    const QString folder = wine.driveC() + QStringLiteral("/Program Files/Quib");
    const QString task = wine.driveC() + QStringLiteral("/windows/system32/tasks/") + taskName;
    // The user's own setting, which no step but a real uninstall may touch, and not even that.
    QVERIFY2(wine.reg({"add", settings, "/v", "COMport", "/d", "7", "/f"}, &error), qPrintable(error));
    const auto settingKept = [&] {
        return wine.regQuery({settings, "/v", "COMport"})
            .contains(QRegularExpression("COMport\\s+REG_SZ\\s+7\\s"));
    };
    const auto onPath = [&] {
        return wine.regQuery({environment, "/v", "Path"}).contains(QStringLiteral(";") + installed + "\\bin");
    };
    // An orphan entry of a setup that named its entry with its version.
    const QString orphan = uninstallRoot + QStringLiteral("\\Quib 2.1");
    QVERIFY(wine.reg({"add", orphan, "/v", "DisplayName", "/d", "Quib 2.1", "/f"}, &error));
    QVERIFY(wine.reg({"add", orphan, "/v", "DisplayVersion", "/d", "2.1", "/f"}, &error));
    const auto setup = [&](const QString &version, const QStringList &options = {}) {
        return wine.wine(
            QStringList{WineRig::windowsPath(package(version, QStringLiteral("setup.exe"))), "/S"} + options,
            120000);
    };

    const WineRun older = setup(olderVersion());
    QVERIFY(older.finished);
    QCOMPARE(older.exitCode, 0);
    QString wrong = wrongEntry(wine, olderVersion());
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    wrong = wrongContents(folder, false);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));

    // The scheduled update, switched on by the user. Wine's schtasks takes a task only as XML.
    QFile xml(wine.driveC() + QStringLiteral("/task.xml"));
    QVERIFY(xml.open(QIODevice::WriteOnly));
    xml.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<Task version=\"1.2\" xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">\n"
              "<Triggers><CalendarTrigger><StartBoundary>2026-01-01T20:30:00</StartBoundary>"
              "<ScheduleByDay><DaysInterval>1</DaysInterval></ScheduleByDay></CalendarTrigger></Triggers>\n"
              "<Actions><Exec><Command>C:\\Program Files\\Quib\\bin\\quib.exe</Command>"
              "<Arguments>--update --if-needed</Arguments></Exec></Actions>\n</Task>\n");
    xml.close();
    const WineRun created =
        wine.wine({"schtasks", "/Create", "/XML", "C:\\task.xml", "/TN", taskName}, 60000);
    QCOMPARE(created.exitCode, 0);
    QVERIFY(QFileInfo(task).isFile());

    // The current version over the older one, then again, asking for PATH the second time.
    for (const QStringList &options : {QStringList{}, QStringList{"/PATH"}}) {
        const WineRun current = setup(QStringLiteral(QUIB_VERSION), options);
        QVERIFY(current.finished);
        QCOMPARE(current.exitCode, 0);
        wrong = wrongEntry(wine, QStringLiteral(QUIB_VERSION));
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        wrong = wrongContents(folder, false);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        QVERIFY2(QFileInfo(task).isFile(), "the scheduled task went with the upgrade");
        QVERIFY(settingKept());
        QCOMPARE(onPath(), !options.isEmpty());
    }

    // The uninstaller that NSIS wrote says what it belongs to, as the setup does.
    const QByteArray uninstaller =
        readResource(folder + QStringLiteral("/uninstall/quib-uninstall.exe")).text;
    QVERIFY(uninstaller.contains("VALUE \"ProductName\", \"Quib\""));
    QVERIFY(uninstaller.contains("VALUE \"FileVersion\", \"" QUIB_VERSION "\""));

    // The Start-menu folder: Quib, the scheduled update on and off, the uninstaller.
    QString menu;
    QDirIterator links(wine.driveC(), {"Quib.lnk"}, QDir::Files, QDirIterator::Subdirectories);
    if (links.hasNext())
        menu = QFileInfo(links.next()).path();
    QVERIFY2(!menu.isEmpty(), "no Start-menu entry Quib.lnk");
    QVERIFY(holdsText(fileBytes(menu + "/Quib.lnk"), installed + "\\bin\\quib.exe"));
    const QByteArray on = fileBytes(menu + QStringLiteral("/Quib - aggiornamento automatico (attiva).lnk"));
    // Both run quib.exe itself, which registers or removes the task and says what it did.
    QVERIFY(holdsText(on, QStringLiteral("C:\\Program Files\\Quib\\bin\\quib.exe")));
    QVERIFY(holdsText(on, QStringLiteral("--schedule on")));
    QVERIFY(holdsText(on, QStringLiteral("Quib: aggiornamento automatico (attiva)")));
    const QByteArray off =
        fileBytes(menu + QStringLiteral("/Quib - aggiornamento automatico (disattiva).lnk"));
    QVERIFY(holdsText(off, QStringLiteral("--schedule off")));
    QVERIFY(QFileInfo(menu + QStringLiteral("/Uninstall.lnk")).isFile());

    // Typed in cmd, "quib" is quib.com on PATH: cmd waits and sees quib.exe's exit code.
    const WineRun bogus = wine.wine({"cmd", "/c", "quib --bogus & echo %ERRORLEVEL%"}, 60000);
    QVERIFY(bogus.finished);
    QVERIFY2(
        bogus.err.contains("quib: Unknown option 'bogus'.\r\nTry 'quib --help' for more information.\r\n"),
        bogus.out + bogus.err);
    QCOMPARE(bogus.out, QByteArray("1\r\n"));
    const WineRun version = wine.wine({"cmd", "/c", "quib --version & echo %ERRORLEVEL%"}, 60000);
    QCOMPARE(version.out, QByteArray("quib " QUIB_VERSION "\r\nCopyright (C) 2026 Quib developers\r\n"
                                     "License MIT: <https://opensource.org/licenses/MIT>.\r\n"
                                     "This is free software: you are free to change and redistribute it.\r\n"
                                     "There is NO WARRANTY, to the extent permitted by law.\r\n0\r\n"));
    // /? is help, as in any Windows program, named as the program that prints it.
    const WineRun help = wine.wine({"cmd", "/c", "quib /? & echo %ERRORLEVEL%"}, 60000);
    QVERIFY2(help.out.startsWith("Usage: quib.exe [options]\r\n") && help.out.contains("  --list-ports") &&
                 help.out.endsWith("\r\n0\r\n"),
             help.out + help.err);

    // An older setup over the current install refuses and leaves it as it is.
    const WineRun refused = setup(olderVersion());
    QVERIFY(refused.finished);
    QVERIFY2(refused.exitCode != 0 && refused.exitCode != -1, qPrintable(QString::number(refused.exitCode)));
    wrong = wrongEntry(wine, QStringLiteral(QUIB_VERSION));
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    QVERIFY(QFileInfo(folder + QStringLiteral("/bin/quib.exe")).isFile());

    // The quiet uninstall returns when everything is gone, the settings excepted.
    const WineRun uninstall = wine.wine({installed + QStringLiteral("\\Uninstall.exe"), "/S"}, 120000);
    QVERIFY(uninstall.finished);
    QCOMPARE(uninstall.exitCode, 0);
    QVERIFY2(!QFileInfo::exists(folder), qPrintable(QDir(folder).entryList().join(' ')));
    QVERIFY(!QFileInfo::exists(menu));
    QVERIFY(!QFileInfo::exists(task));
    QVERIFY(!onPath());
    wrong = wrongEntry(wine, QStringLiteral(QUIB_VERSION));
    QCOMPARE(wrong, QStringLiteral("uninstall entries: "));
    QVERIFY(settingKept());
}

// quib.exe writes UTF-8; a console shows bytes in its own code page ("NÂ°033"). quib.com
// hands a console what quib.exe writes as text, and a pipe the bytes. A stand-in quib.exe
// beside it writes the text; Wine's console on a pty shows what reached it as UTF-8.
void TestWindowsPackages::consoleTwinWritesTextToAConsoleAsText()
{
    const QString folder = m_work.filePath(QStringLiteral("twin"));
    QVERIFY(QDir().mkpath(folder));
    QString error;
    QVERIFY2(
        !buildKitHelper(QStringLiteral("x86_64-w64-mingw32-g++-posix"),
                        {"-static", "-mwindows", "-O2", QUIB_SOURCE_DIR "/tests/windows/utf8_writer.cpp"},
                        folder + QStringLiteral("/quib.exe"), &error)
             .isEmpty(),
        qPrintable(error));
    QVERIFY(QFile::copy(WineRig::windowsBuild() + QStringLiteral("/quib.com"),
                        folder + QStringLiteral("/quib.com")));
    const QByteArray text = QStringLiteral("N°033 è già").toUtf8();
    WineRig wine;
    QVERIFY2(wine.boot(&error), qPrintable(error));
    const QString twin = WineRig::windowsPath(folder + QStringLiteral("/quib.com"));

    const WineRun piped = wine.wine({twin}, 60000);
    QCOMPARE(piped.exitCode, 7);
    QCOMPARE(piped.out, text + "\r\n");

    // script(1) gives wine a terminal, so quib.com's standard output is a console.
    QProcessEnvironment utf8;
    utf8.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    const WineRun console =
        wine.run(QStringLiteral("script"), {"-qec", "wine '" + twin + "'", "/dev/null"}, 60000, utf8);
    QCOMPARE(console.exitCode, 7);
    // The console draws with escape sequences of its own between the characters.
    static const QRegularExpression escapes(QStringLiteral("\x1b\\[[0-9;?]*[A-Za-z]"));
    const QString visible = QString::fromUtf8(console.out).remove(escapes);
    QVERIFY2(visible.contains(QString::fromUtf8(text)), qPrintable(visible));
}

QTEST_MAIN(TestWindowsPackages)
#include "tst_windows_packages.moc"
