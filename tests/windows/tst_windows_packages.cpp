// The Windows setup and zip, made by cpack from the cross build: what they hold, what the
// programs say about themselves, and under Wine the life of an install: an older setup built
// from the same tree with another version number, the current one over it, the current one
// again, an older one refused, and the uninstall.

#include "wine_rig.h"

#include <algorithm>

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

// Each Windows user's task has the user in its name; older versions had one for all.
const QString legacyTask = QStringLiteral("Quib aggiornamento automatico");
QString userTask(const QString &user)
{
    return legacyTask + QStringLiteral(" (%1)").arg(user);
}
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
    // The Qt DLLs carry code of their own: qjpeg.dll libjpeg-turbo, Qt6Core.dll zlib and PCRE2,
    // Qt6Gui.dll libpng, HarfBuzz and FreeType.
    for (const char *needle :
         {"Lesser General Public License version 3", "download.qt.io", "Runtime Library Exception",
          "winpthreads", "libjpeg-turbo", "based in part on the work of the Independent JPEG Group",
          "Jean-loup Gailly and Mark Adler", "PCRE2", "University of Cambridge",
          "PNG Reference Library License version 2", "HarfBuzz",
          "Permission is hereby granted, without written", "The FreeType Project (www.freetype.org)"}) {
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

// Every uninstall entry of Quib must be the one "Quib", holding this version in that folder.
QString wrongEntry(WineRig &wine, const QString &version, const QString &installed = ::installed)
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

// A task as `quib --schedule on` leaves it; Wine's schtasks takes a task only as XML.
bool createTask(WineRig &wine, const QString &name, const QString &program)
{
    QFile xml(wine.driveC() + QStringLiteral("/task.xml"));
    if (!xml.open(QIODevice::WriteOnly))
        return false;
    xml.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<Task version=\"1.2\" xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">\n"
              "<Triggers><CalendarTrigger><StartBoundary>2026-01-01T20:30:00</StartBoundary>"
              "<ScheduleByDay><DaysInterval>1</DaysInterval></ScheduleByDay></CalendarTrigger></Triggers>\n"
              "<Actions><Exec><Command>" +
              program.toUtf8() +
              "</Command>"
              "<Arguments>--update --if-needed</Arguments></Exec></Actions>\n</Task>\n");
    xml.close();
    const WineRun created = wine.wine({"schtasks", "/Create", "/XML", "C:\\task.xml", "/TN", name}, 60000);
    return created.finished && created.exitCode == 0;
}

QString taskFile(WineRig &wine, const QString &name)
{
    return wine.driveC() + QStringLiteral("/windows/system32/tasks/") + name;
}

// Quib entries of the system PATH.
QStringList quibOnPath(WineRig &wine)
{
    const QString line = wine.regQuery({environment, "/v", "Path"}).trimmed();
    QStringList quib;
    for (const QString &entry : line.section(QStringLiteral("    "), -1).split(QLatin1Char(';')))
        if (entry.contains(QLatin1String("Quib"), Qt::CaseInsensitive))
            quib << entry;
    return quib;
}

// What the uninstall may leave in the temporary folders: nothing, once it has ended and
// cleaned up after itself (a second at most; waited for up to a minute under load).
QStringList leftInTemp(WineRig &wine)
{
    QStringList left;
    for (int tries = 0; tries < 240; ++tries) {
        left.clear();
        QDirIterator files(wine.driveC(), {"quib-uninstall*"}, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext())
            left << files.next();
        if (left.isEmpty())
            break;
        QTest::qWait(250);
    }
    return left;
}

QString pendingRenames(WineRig &wine)
{
    return wine.regQuery(
        {"HKLM\\SYSTEM\\CurrentControlSet\\Control\\Session Manager", "/v", "PendingFileRenameOperations"});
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
    void signingHookSignsEveryProgram();
    void upgradeReinstallRefuseUninstall();
    void upgradeIntoAnotherFolderLeavesOneInstall();
    void setupAndUninstallWaitForARunningQuib();
    void consoleTwinWritesTextToAConsoleAsText();

private:
    QString package(const QString &version, const QString &suffix) const
    {
        return QStringLiteral("%1/quib-%2-%3").arg(m_packages, version, suffix);
    }
    QTemporaryDir m_work;
    QString m_packages;
    QString m_signed; // what the signing command was given, one file a line
};

// A patch release, packed with a signing command that only notes what it is given.
const QString patchVersion = QStringLiteral(QUIB_VERSION ".1");

void TestWindowsPackages::initTestCase()
{
    if (!WineRig::configured())
        QSKIP(
            "No Windows build: scripts/test-windows runs this with QUIB_WINDOWS_BUILD and QUIB_WINDOWS_KIT");
    QVERIFY(m_work.isValid());
    m_packages = m_work.filePath(QStringLiteral("packages"));
    // The current packages and an older setup from the same build, side by side.
    m_signed = m_work.filePath(QStringLiteral("signed.txt"));
    const QString signer = m_work.filePath(QStringLiteral("sign.sh"));
    QFile script(signer);
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nprintf '%s\\n' \"$1\" >>'" + m_signed.toUtf8() + "'\n");
    script.close();
    QVERIFY(script.setPermissions(script.permissions() | QFileDevice::ExeOwner));
    QProcess current;
    QProcess older;
    QProcess patch;
    for (QProcess *cpack : {&current, &older, &patch})
        cpack->setWorkingDirectory(WineRig::windowsBuild());
    current.start(QStringLiteral(QUIB_CPACK), {"-G", "NSIS;ZIP", "-B", m_packages});
    older.start(QStringLiteral(QUIB_CPACK), {"-G", "NSIS", "-B", m_work.filePath(QStringLiteral("older")),
                                             "-D", "CPACK_PACKAGE_VERSION=" + olderVersion()});
    patch.start(QStringLiteral(QUIB_CPACK),
                {"-G", "NSIS", "-B", m_work.filePath(QStringLiteral("patch")), "-D",
                 "CPACK_PACKAGE_VERSION=" + patchVersion, "-D", "CPACK_QUIB_SIGN_COMMAND=" + signer});
    for (QProcess *cpack : {&current, &older, &patch}) {
        QVERIFY(cpack->waitForFinished(600000));
        QVERIFY2(cpack->exitCode() == 0, cpack->readAllStandardOutput() + cpack->readAllStandardError());
    }
    for (const QString &version : {olderVersion(), patchVersion}) {
        const QString folder = version == patchVersion ? QStringLiteral("patch") : QStringLiteral("older");
        QVERIFY(QFile::rename(m_work.filePath(QStringLiteral("%1/quib-%2-setup.exe").arg(folder, version)),
                              package(version, QStringLiteral("setup.exe"))));
    }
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
    // The uninstaller it starts needs administrator rights: Windows asks for them as it starts.
    QTest::newRow("Uninstall.exe") << build + "/packaging-windows/Uninstall.exe"
                                   << version + QStringList{"Subsystem\t\t00000002",
                                                            "level=\"\"requireAdministrator\"\""};
    QTest::newRow("quib-wait.exe") << build + "/packaging-windows/quib-wait.exe"
                                   << version + QStringList{"Subsystem\t\t00000002"};
    QTest::newRow("setup") << package(QUIB_VERSION, "setup.exe")
                           << version + QStringList{">true</dpiAware>", "level=\"requireAdministrator\""};
    // A patch release keeps its third number in the numeric version too.
    QTest::newRow("setup 2.3.1") << package(patchVersion, "setup.exe")
                                 << QStringList{
                                        "FILEVERSION " + QString(patchVersion).replace('.', ", ") + ", 0",
                                        "PRODUCTVERSION " + QString(patchVersion).replace('.', ", ") + ", 0",
                                        "VALUE \"FileVersion\", \"" + patchVersion + "\""};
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

// Every program the setup puts on the computer is signed before it is packed: those of the
// install, Uninstall.exe (which the uninstall entry runs) and quib-wait.exe beside them, and
// the setup itself.
void TestWindowsPackages::signingHookSignsEveryProgram()
{
    QFile log(m_signed);
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QStringList signedFiles =
        QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QStringList names;
    for (const QString &file : signedFiles)
        names << QFileInfo(file).fileName();
    for (const QString &name :
         QStringList{"quib.exe", "quib.com", "Qt6Core.dll", "qjpeg.dll", "libstdc++-6.dll", "Uninstall.exe",
                     "quib-wait.exe", "quib-" + patchVersion + "-setup.exe"})
        QVERIFY2(names.contains(name), qPrintable(name + QStringLiteral(" not signed: ") + names.join(' ')));
    // What the setup packs as Uninstall.exe is the copy that was signed.
    const QString uninstall = signedFiles.value(names.indexOf(QStringLiteral("Uninstall.exe")));
    QVERIFY2(fileBytes(uninstall) == fileBytes(WineRig::windowsBuild() + "/packaging-windows/Uninstall.exe"),
             qPrintable(uninstall));
    const QByteArray script = fileBytes(QFileInfo(uninstall).path() + QStringLiteral("/project.nsi"));
    QVERIFY2(script.contains(("\"" + uninstall + "\"").toUtf8()), qPrintable(uninstall));
}

void TestWindowsPackages::upgradeReinstallRefuseUninstall()
{
    WineRig wine;
    QString error;
    QVERIFY2(wine.boot(&error), qPrintable(error));
    QVERIFY2(wine.startScheduler(&error), qPrintable(error));
    const QString folder = wine.driveC() + QStringLiteral("/Program Files/Quib");
    // The tasks of two users, and one of an older version, named for all.
    const QStringList tasks = {taskFile(wine, userTask("alice")), taskFile(wine, userTask("bob")),
                               taskFile(wine, legacyTask)};
    const auto allTasks = [&] {
        return std::all_of(tasks.begin(), tasks.end(),
                           [](const QString &t) { return QFileInfo(t).isFile(); });
    };
    const auto noTask = [&] {
        return std::none_of(tasks.begin(), tasks.end(),
                            [](const QString &t) { return QFileInfo::exists(t); });
    };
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

    // The scheduled updates, switched on by the users.
    for (const QString &name : {userTask("alice"), userTask("bob"), legacyTask})
        QVERIFY2(createTask(wine, name, installed + "\\bin\\quib.exe"), qPrintable(name));
    QVERIFY(allTasks());

    // The current version over the older one, then again, asking for PATH the second time.
    for (const QStringList &options : {QStringList{}, QStringList{"/PATH"}}) {
        const WineRun current = setup(QStringLiteral(QUIB_VERSION), options);
        QVERIFY(current.finished);
        QCOMPARE(current.exitCode, 0);
        wrong = wrongEntry(wine, QStringLiteral(QUIB_VERSION));
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        wrong = wrongContents(folder, false);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        QVERIFY2(allTasks(), "a scheduled task went with the upgrade");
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
    QVERIFY(noTask());
    QVERIFY(!onPath());
    // Nothing left behind for the next start of Windows, which the exit code would have said.
    const QStringList left = leftInTemp(wine);
    QVERIFY2(left.isEmpty(), qPrintable(left.join(' ')));
    QCOMPARE(pendingRenames(wine), QString());
    wrong = wrongEntry(wine, QStringLiteral(QUIB_VERSION));
    QCOMPARE(wrong, QStringLiteral("uninstall entries: "));
    QVERIFY(settingKept());
}

// An upgrade into another folder than the install's: the install found through its uninstall
// entry goes whole (files, task, PATH entry, Start menu), the new one takes its place.
void TestWindowsPackages::upgradeIntoAnotherFolderLeavesOneInstall()
{
    WineRig wine;
    QString error;
    QVERIFY2(wine.boot(&error), qPrintable(error));
    QVERIFY2(wine.startScheduler(&error), qPrintable(error));
    const QString oldWindows = QStringLiteral("C:\\Apps\\Quib Test");
    const QString newWindows = QStringLiteral("C:\\New\\Quib");
    const QString oldFolder = wine.driveC() + QStringLiteral("/Apps/Quib Test");
    const QString newFolder = wine.driveC() + QStringLiteral("/New/Quib");
    // /D= takes the rest of the line, unquoted, as an IT person types it: through cmd.
    const auto setup = [&](const QString &version, const QStringList &options) {
        const QString line = WineRig::windowsPath(package(version, QStringLiteral("setup.exe"))) + " /S " +
                             options.join(QLatin1Char(' '));
        return wine.wine({"cmd", "/c", line}, 120000);
    };

    const WineRun older = setup(olderVersion(), {"/PATH", "/D=" + oldWindows});
    QVERIFY(older.finished);
    QCOMPARE(older.exitCode, 0);
    QString wrong = wrongEntry(wine, olderVersion(), oldWindows);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    QCOMPARE(quibOnPath(wine), QStringList{oldWindows + "\\bin"});
    const QString task = taskFile(wine, userTask("alice"));
    QVERIFY(createTask(wine, userTask("alice"), oldWindows + "\\bin\\quib.exe"));
    QVERIFY(QFileInfo(task).isFile());

    const WineRun current = setup(QStringLiteral(QUIB_VERSION), {"/D=" + newWindows});
    QVERIFY(current.finished);
    QCOMPARE(current.exitCode, 0);
    QVERIFY2(!QFileInfo::exists(oldFolder), qPrintable(QDir(oldFolder).entryList().join(' ')));
    wrong = wrongContents(newFolder, false);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    wrong = wrongEntry(wine, QStringLiteral(QUIB_VERSION), newWindows);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    // On PATH as the install was, once: "quib" in a console is the new one.
    QCOMPARE(quibOnPath(wine), QStringList{newWindows + "\\bin"});
    // The task named the old program, which is gone.
    QVERIFY(!QFileInfo::exists(task));
    QStringList menus;
    QDirIterator links(wine.driveC(), {"Quib.lnk"}, QDir::Files, QDirIterator::Subdirectories);
    while (links.hasNext())
        menus << links.next();
    QCOMPARE(menus.size(), 1);
    QVERIFY(holdsText(fileBytes(menus.first()), newWindows + "\\bin\\quib.exe"));
    QVERIFY(!holdsText(fileBytes(menus.first()), oldWindows));

    const WineRun uninstall = wine.wine({newWindows + QStringLiteral("\\Uninstall.exe"), "/S"}, 120000);
    QVERIFY(uninstall.finished);
    QCOMPARE(uninstall.exitCode, 0);
    QVERIFY(!QFileInfo::exists(newFolder));
    QCOMPARE(quibOnPath(wine), QStringList());
    QCOMPARE(wrongEntry(wine, QStringLiteral(QUIB_VERSION)), QStringLiteral("uninstall entries: "));
}

// Windows keeps the files of a running Quib locked. The window (a run without --update) is
// not waited for: under /S the setup and the uninstaller exit with 5 and change nothing. A
// scheduled run is waited for, and the setup goes on when it has ended.
void TestWindowsPackages::setupAndUninstallWaitForARunningQuib()
{
    const QString folder = m_work.filePath(QStringLiteral("standin"));
    QVERIFY(QDir().mkpath(folder));
    QString error;
    const QString standin =
        buildKitHelper(QStringLiteral("x86_64-w64-mingw32-g++-posix"),
                       {"-municode", "-static", "-O2", QUIB_SOURCE_DIR "/tests/windows/quib_standin.cpp"},
                       folder + QStringLiteral("/quib.exe"), &error);
    QVERIFY2(!standin.isEmpty(), qPrintable(error));
    WineRig wine;
    QVERIFY2(wine.boot(&error), qPrintable(error));
    const QString setupExe =
        WineRig::windowsPath(package(QStringLiteral(QUIB_VERSION), QStringLiteral("setup.exe")));
    const WineRun installed = wine.wine({setupExe, "/S"}, 120000);
    QCOMPARE(installed.exitCode, 0);
    const QString program = wine.driveC() + QStringLiteral("/Program Files/Quib/bin/quib.exe");
    const QByteArray real = fileBytes(program);
    QVERIFY(!real.isEmpty());
    QVERIFY(QFile::remove(program));
    QVERIFY(QFile::copy(standin, program));
    const QString windowsProgram = ::installed + QStringLiteral("\\bin\\quib.exe");
    const auto startStandin = [&](QProcess &run, const QStringList &args) {
        wine.start(run, QStringLiteral("wine"), QStringList{windowsProgram} + args);
        return run.waitForReadyRead(60000) && run.readAll().startsWith("running");
    };

    {
        QProcess window;
        QVERIFY(startStandin(window, {}));
        const WineRun refused = wine.wine({setupExe, "/S"}, 120000);
        QVERIFY(refused.finished);
        QCOMPARE(refused.exitCode, 5);
        QCOMPARE(fileBytes(program), fileBytes(standin));
        const WineRun kept = wine.wine({::installed + QStringLiteral("\\Uninstall.exe"), "/S"}, 120000);
        QVERIFY(kept.finished);
        QCOMPARE(kept.exitCode, 5);
        QCOMPARE(fileBytes(program), fileBytes(standin));
        QVERIFY(QFileInfo::exists(wine.driveC() +
                                  QStringLiteral("/Program Files/Quib/uninstall/quib-uninstall.exe")));
        window.kill();
        QVERIFY(window.waitForFinished(30000));
    }

    const QString release = wine.driveC() + QStringLiteral("/release");
    QProcess scheduled;
    QVERIFY(startStandin(scheduled, {"--update", "C:\\release"}));
    QProcess setup;
    wine.start(setup, QStringLiteral("wine"), {setupExe, "/S"});
    // Waiting: the run still holds the files. (A setup that did not wait would be done by now,
    // or would fail on the locked program.)
    QVERIFY(!setup.waitForFinished(15000));
    QCOMPARE(fileBytes(program), fileBytes(standin));
    QFile released(release);
    QVERIFY(released.open(QIODevice::WriteOnly));
    released.close();
    QVERIFY(scheduled.waitForFinished(60000));
    QVERIFY(setup.waitForFinished(120000));
    QCOMPARE(setup.exitCode(), 0);
    QCOMPARE(fileBytes(program), real);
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
