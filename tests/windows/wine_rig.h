#pragma once

// Runs the Windows build under Wine for tests on the Linux side: a throw-away Wine prefix,
// the registry, and Windows programs with their exact output bytes. The lane
// (scripts/test-windows) names the Windows build and the kit in QUIB_WINDOWS_BUILD and
// QUIB_WINDOWS_KIT; without them these tests are skipped.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

struct WineRun
{
    bool finished = false;
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

class WineRig
{
public:
    static QString windowsBuild() { return qEnvironmentVariable("QUIB_WINDOWS_BUILD"); }
    static QString kit() { return qEnvironmentVariable("QUIB_WINDOWS_KIT"); }
    static bool configured() { return !windowsBuild().isEmpty() && !kit().isEmpty(); }

    WineRig()
    {
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert(QStringLiteral("WINEPREFIX"), m_prefix.path());
        m_env.insert(QStringLiteral("WINEDEBUG"), QStringLiteral("-all"));
        m_env.insert(QStringLiteral("WINEDLLOVERRIDES"), QStringLiteral("mscoree,mshtml="));
        m_env.remove(QStringLiteral("DISPLAY"));
        m_env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    }
    ~WineRig() { stopServer(); }
    WineRig(const WineRig &) = delete;
    WineRig &operator=(const WineRig &) = delete;

    // A fresh prefix; Qt programs get the offscreen platform (Wine drops QT_* variables).
    bool boot(QString *error)
    {
        const WineRun init = run(QStringLiteral("wineboot"), {QStringLiteral("--init")}, 180000);
        if (!init.finished || init.exitCode != 0) {
            *error = QStringLiteral("wineboot failed: ") + QString::fromLocal8Bit(init.err);
            return false;
        }
        return reg({"add", "HKCU\\Environment", "/v", "QT_QPA_PLATFORM", "/d", "offscreen", "/f"}, error);
    }

    // Task Scheduler's service, which schtasks needs; it starts only once wineboot has settled.
    bool startScheduler(QString *error)
    {
        run(QStringLiteral("wineserver"), {QStringLiteral("-w")}, 60000);
        const WineRun r =
            wine({QStringLiteral("net"), QStringLiteral("start"), QStringLiteral("schedule")}, 60000);
        if (r.finished && r.exitCode == 0)
            return true;
        *error = QStringLiteral("net start schedule: ") + QString::fromLocal8Bit(r.out + r.err);
        return false;
    }

    QString driveC() const { return m_prefix.path() + QStringLiteral("/drive_c"); }

    bool reg(const QStringList &args, QString *error = nullptr)
    {
        // reg says why whenever it refuses; exit 1 without a word is Wine failing to run it
        // (seen now and then under load), so that alone is tried again.
        WineRun r;
        for (int attempt = 0; attempt < 3; ++attempt) {
            r = wine(QStringList{QStringLiteral("reg")} + args, 60000);
            if (!r.finished || r.exitCode == 0 || !(r.out + r.err).trimmed().isEmpty())
                break;
        }
        if (r.finished && r.exitCode == 0)
            return true;
        if (error)
            *error = QStringLiteral("wine reg %1: %2 %3")
                         .arg(args.join(QLatin1Char(' ')),
                              r.finished ? QStringLiteral("exit %1").arg(r.exitCode)
                                         : QStringLiteral("did not end within 60 s"),
                              QString::fromLocal8Bit(r.out + r.err));
        return false;
    }
    // `reg query` output, or empty when the key or value is missing.
    QString regQuery(const QStringList &args)
    {
        const WineRun r = wine(QStringList{QStringLiteral("reg"), QStringLiteral("query")} + args, 60000);
        return r.finished && r.exitCode == 0 ? QString::fromLocal8Bit(r.out) : QString();
    }

    // Ends the prefix's server, so the next program reads the registry's port map again; it
    // is gone when this returns, so the next program cannot reach a server on its way out.
    void stopServer()
    {
        run(QStringLiteral("wineserver"), {QStringLiteral("-k")}, 30000);
        run(QStringLiteral("wineserver"), {QStringLiteral("-w")}, 30000);
    }

    WineRun wine(const QStringList &args, int timeoutMs, const QProcessEnvironment &extra = {})
    {
        return run(QStringLiteral("wine"), args, timeoutMs, extra);
    }

    WineRun run(const QString &program, const QStringList &args, int timeoutMs,
                const QProcessEnvironment &extra = {})
    {
        QProcess process;
        start(process, program, args, extra);
        WineRun result;
        result.finished = process.waitForFinished(timeoutMs);
        if (!result.finished) {
            process.kill();
            process.waitForFinished(5000);
        }
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.out = process.readAllStandardOutput();
        result.err = process.readAllStandardError();
        return result;
    }

    // Starts a program in the prefix and returns at once; processId() is the Windows program's
    // own Unix process when program is "wine".
    void start(QProcess &process, const QString &program, const QStringList &args,
               const QProcessEnvironment &extra = {})
    {
        QProcessEnvironment env = m_env;
        for (const QString &key : extra.keys())
            env.insert(key, extra.value(key));
        process.setProcessEnvironment(env);
        process.start(program, args);
    }

    // A Unix path as a Windows program sees it (Wine's Z: drive is /).
    static QString windowsPath(const QString &unixPath)
    {
        return QStringLiteral("Z:") + QDir::toNativeSeparators(QDir::cleanPath(unixPath));
    }

private:
    QTemporaryDir m_prefix;
    QProcessEnvironment m_env;
};

// Builds a small helper from the kit with a host or cross compiler; empty on failure.
inline QString buildKitHelper(const QString &compiler, const QStringList &args, const QString &output,
                              QString *error)
{
    QProcess cc;
    cc.start(compiler, args + QStringList{QStringLiteral("-o"), output});
    if (!cc.waitForFinished(120000) || cc.exitCode() != 0) {
        *error = compiler + QStringLiteral(": ") + QString::fromLocal8Bit(cc.readAllStandardError());
        return QString();
    }
    return output;
}

// The kit's launcher that starts a program with redirected standard handles, as QProcess or
// a redirected cmd.exe does: Qt's parser then prints --help and --version instead of a box.
inline QString buildRunRedirected(const QString &folder, QString *error)
{
    return buildKitHelper(QStringLiteral("x86_64-w64-mingw32-g++-posix"),
                          {QStringLiteral("-municode"), QStringLiteral("-static"), QStringLiteral("-O2"),
                           WineRig::kit() + QStringLiteral("/run-redirected.cpp")},
                          folder + QStringLiteral("/run-redirected.exe"), error);
}
