// A whole `quib.exe --update` under Wine against the Linux panel emulator on a pty (as COM1)
// and the data service on 127.0.0.1, next to the Linux build's `quib --update` on the same
// data: the panel must receive the same bytes, the service the same requests, standard
// output must be the same progress log byte for byte, and the settings must land in the
// registry.
//
// Wine 8 never completes the overlapped WaitCommEvent that Qt's Windows serial backend waits
// for, so stock Qt SerialPort never reads a reply under Wine (real Windows is fine). This
// test alone runs quib.exe beside the kit's polling Qt6SerialPort.dll, with the preload that
// gives the pty modem lines; the packages ship Qt's own SerialPort.

#include "../e2e/update_run.h"
#include "data_service_fixture.h"
#include "emulator_fixture.h"
#include "wine_rig.h"

#include <QDirIterator>
#include <QFile>
#include <QTest>

namespace {
// Both draws one behind the sample data, so every part is stored and written.
const QStringList behind = {"--lotto-draw", "032/14/03", "--supe-draw", "032/14/03"};

bool copyTree(const QString &from, const QString &to)
{
    if (!QDir().mkpath(to))
        return false;
    for (const QFileInfo &entry : QDir(from).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString target = to + QLatin1Char('/') + entry.fileName();
        if (entry.isDir() ? !copyTree(entry.filePath(), target) : !QFile::copy(entry.filePath(), target))
            return false;
    }
    return true;
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

class TestWindowsUpdate : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void wholeUpdateMatchesTheLinuxBuild();

private:
    std::unique_ptr<WineRig> m_wine;
    QTemporaryDir m_app;
    QString m_preload;
};

void TestWindowsUpdate::initTestCase()
{
    if (!WineRig::configured())
        QSKIP(
            "No Windows build: scripts/test-windows runs this with QUIB_WINDOWS_BUILD and QUIB_WINDOWS_KIT");
    QVERIFY(m_app.isValid());
    const QString build = WineRig::windowsBuild();
    // quib.exe and what it loads, as the package has them beside it.
    QDir dir(build);
    for (const QString &name : dir.entryList({"quib.exe", "*.dll"}, QDir::Files))
        QVERIFY(QFile::copy(dir.filePath(name), m_app.filePath(name)));
    for (const char *plugins : {"platforms", "styles", "tls", "imageformats"})
        QVERIFY(copyTree(dir.filePath(QLatin1String(plugins)), m_app.filePath(QLatin1String(plugins))));
    QVERIFY(QFile::remove(m_app.filePath("Qt6SerialPort.dll")));
    QVERIFY(QFile::copy(WineRig::kit() + "/Qt6SerialPort-poll.dll", m_app.filePath("Qt6SerialPort.dll")));

    QString error;
    m_preload =
        buildKitHelper("cc", {"-shared", "-fPIC", "-O2", WineRig::kit() + "/wine-pty-modem.c", "-ldl"},
                       m_app.filePath("wine-pty-modem.so"), &error);
    QVERIFY2(!m_preload.isEmpty(), qPrintable(error));
    m_wine = std::make_unique<WineRig>();
    QVERIFY2(m_wine->boot(&error), qPrintable(error));
}

void TestWindowsUpdate::wholeUpdateMatchesTheLinuxBuild()
{
    // The remembered port (the default, 5) has nothing: the panel is found by the scan on
    // COM1, so the search's results are saved too.
    EmulatorFixture linuxPanel(behind);
    DataServiceFixture linuxService;
    QVERIFY2(linuxPanel.isReady() && linuxService.isReady(),
             qPrintable(linuxPanel.errorText() + linuxService.errorText()));
    UpdateCommand linuxQuib;
    linuxQuib.settings = {{"Settings/ServiceBase", linuxService.base()}};
    linuxQuib.ports[1] = linuxPanel.slavePath();
    const UpdateRun linuxRun = linuxQuib.run();
    QVERIFY(linuxRun.finished);
    QCOMPARE(linuxRun.exitCode, 0);

    EmulatorFixture windowsPanel(behind);
    DataServiceFixture windowsService;
    QVERIFY2(windowsPanel.isReady() && windowsService.isReady(),
             qPrintable(windowsPanel.errorText() + windowsService.errorText()));
    QString error;
    const QString ports = QStringLiteral("HKLM\\Software\\Wine\\Ports");
    QVERIFY2(m_wine->reg({"add", ports, "/v", "COM1", "/d", windowsPanel.slavePath(), "/f"}, &error),
             qPrintable(error));
    for (int n = 2; n <= 15; ++n) {
        const QString absent = m_app.filePath(QStringLiteral("absent-COM%1").arg(n));
        QVERIFY2(
            m_wine->reg({"add", ports, "/v", QStringLiteral("COM%1").arg(n), "/d", absent, "/f"}, &error),
            qPrintable(error));
    }
    m_wine->stopServer(); // the port map is read when the server starts
    const QString key = QStringLiteral("HKCU\\Software\\Quib\\Quib\\Settings");
    QVERIFY2(m_wine->reg({"add", key, "/v", "ServiceBase", "/d", windowsService.base(), "/f"}, &error),
             qPrintable(error));

    QProcessEnvironment preload;
    preload.insert("LD_PRELOAD", m_preload);
    const WineRun windowsRun =
        m_wine->wine({WineRig::windowsPath(m_app.filePath("quib.exe")), "--update"}, 120000, preload);
    QVERIFY2(windowsRun.finished,
             qPrintable(QString::fromUtf8(windowsRun.out + windowsRun.err) + QLatin1Char('|') +
                        windowsPanel.transcriptLines().join(QLatin1Char('|')) + QLatin1Char('|') +
                        windowsService.logLines().join(QLatin1Char('|'))));
    QCOMPARE(windowsRun.exitCode, 0);

    QCOMPARE(windowsRun.out, linuxRun.out.toUtf8());
    QVERIFY(!windowsRun.out.contains("\r\r\n"));
    QCOMPARE(QString::fromUtf8(windowsRun.err), linuxRun.err);
    QVERIFY(!windowsPanel.transcriptLines().isEmpty());
    QCOMPARE(fileBytes(windowsPanel.transcriptPath()), fileBytes(linuxPanel.transcriptPath()));
    QCOMPARE(windowsService.logLines(), linuxService.logLines());

    // Saved where Windows keeps them, as the Linux build saved them in its file.
    QCOMPARE(linuxQuib.storedSetting("Settings/COMport"), QStringLiteral("1"));
    QCOMPARE(linuxQuib.storedSetting("Settings/AddrPanel"), QStringLiteral("L"));
    const QString stored = m_wine->regQuery({"HKCU\\Software\\Quib\\Quib", "/s"});
    QVERIFY2(stored.contains(QRegularExpression("COMport\\s+REG_SZ\\s+1\\s")), qPrintable(stored));
    QVERIFY2(stored.contains(QRegularExpression("AddrPanel\\s+REG_SZ\\s+L\\s")), qPrintable(stored));
    // Nothing went to a settings file instead.
    QDirIterator files(m_wine->driveC(), {"*.ini", "*.conf"}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext())
        QVERIFY2(!files.next().contains("Quib"), qPrintable(files.filePath()));
}

QTEST_MAIN(TestWindowsUpdate)
#include "tst_windows_update.moc"
