#pragma once

// Runs `quib --update` as its own process with a throw-away settings file.

#include "test_settings.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QSocketNotifier>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <unistd.h>

// The reading end of a pipe that takes a few bytes, then closes, leaving the writer without a
// reader; the writing end is for the child, closed here once it has started.
class ShortReader
{
public:
    ShortReader(int bytes, std::function<void(const QByteArray &)> onRead)
        : m_left(bytes), m_onRead(std::move(onRead))
    {
        if (bytes < 0 || ::pipe2(m_fds, O_CLOEXEC) != 0)
            return;
        m_notifier = std::make_unique<QSocketNotifier>(m_fds[0], QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { take(); });
    }
    ~ShortReader()
    {
        m_notifier.reset();
        closeEnd(0);
        closeEnd(1);
    }
    ShortReader(const ShortReader &) = delete;
    ShortReader &operator=(const ShortReader &) = delete;

    bool isOpen() const { return m_fds[0] >= 0; }
    int writeEnd() const { return m_fds[1]; }
    void childStarted() { closeEnd(1); }

private:
    void take()
    {
        char buffer[4096];
        const ssize_t n = ::read(m_fds[0], buffer, size_t(qMin<qsizetype>(m_left, qsizetype(sizeof buffer))));
        if (n > 0)
            m_left -= n;
        if (n <= 0 || m_left <= 0) {
            m_notifier->setEnabled(false);
            closeEnd(0);
        }
        if (n > 0)
            m_onRead(QByteArray(buffer, qsizetype(n)));
    }
    void closeEnd(int end)
    {
        if (m_fds[end] >= 0)
            ::close(m_fds[end]);
        m_fds[end] = -1;
    }

    int m_fds[2] = {-1, -1};
    qsizetype m_left = 0;
    std::function<void(const QByteArray &)> m_onRead;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

struct UpdateRun
{
    int exitCode = -1;
    bool finished = false;
    QString out;
    QString err;
    qint64 wallMs = 0;
    double cpuSeconds = 0; // user + system of the quib process
};

class UpdateCommand
{
public:
    UpdateCommand()
    {
        // Every port that a test does not give a panel points at nothing, so no real serial
        // port of the machine is ever opened and absent ports fail at once.
        for (int n = 1; n <= 15; ++n)
            ports[n] = m_dir.filePath(QStringLiteral("absent-COM%1").arg(n));
    }

    // The settings the program would find; "Settings/..." and "Ports/..." keys.
    QMap<QString, QString> settings;
    QMap<int, QString> ports;
    QStringList arguments = {QStringLiteral("--update")};
    // What is started with the arguments; the program itself unless a test runs it through
    // another (setpriv).
    QString program = QStringLiteral(QUIB_PATH);
    // Set in the program's environment after everything else; an empty value removes it.
    QMap<QString, QString> environment;
    // Where standard error, or standard output, goes instead of the pipe the run reads (the run's
    // err or out stays empty); appended to, so both may name one file as a journal stream is.
    QString errorFile;
    QString outputFile;
    // Written to the settings file before each run (the record of earlier runs is kept); off
    // for a run that must see every setting the one before it left there.
    bool writeSettings = true;
    // When not -1, standard output is a pipe whose reader takes this many bytes and then
    // closes its end, as `quib --update | head -c N` does; later writes find no reader.
    int outputReaderBytes = -1;

    QString settingsFile() const { return m_settings.file(); }
    // $XDG_STATE_HOME of the run.
    QString stateFolder() const { return m_dir.filePath(QStringLiteral("state")); }

    // The process id of the running program, for a signal; 0 when none runs.
    qint64 pid() const { return m_pid; }

    QString storedSetting(const QString &key) const
    {
        SettingsStore stored(m_settings.file());
        return stored.raw().value(key).toString();
    }
    // A key of the update record ("LastUpdate/Result"), from the state file beside the settings.
    QString storedRecord(const QString &key) const
    {
        SettingsStore stored(m_settings.file());
        return stored.state().raw().value(key).toString();
    }
    QString stateFile() const { return SettingsStore(m_settings.file()).stateFile(); }
    bool hasStoredSetting(const QString &key) const
    {
        SettingsStore stored(m_settings.file());
        return stored.raw().contains(key);
    }

    // The run inside this process instead: entry() is the command's entry point, which finds
    // the same settings; standard output and error go to files for the run. The environment,
    // the program and the output reader are the separate process's only.
    UpdateRun runHere(const std::function<int()> &entry)
    {
        storeSettings();
        UpdateRun result;
        QFile out(m_dir.filePath(QStringLiteral("stdout"))), err(m_dir.filePath(QStringLiteral("stderr")));
        if (!out.open(QIODevice::ReadWrite | QIODevice::Truncate) ||
            !err.open(QIODevice::ReadWrite | QIODevice::Truncate))
            return result;
        std::fflush(stdout);
        std::fflush(stderr);
        const int savedOut = ::dup(STDOUT_FILENO), savedErr = ::dup(STDERR_FILENO);
        ::dup2(out.handle(), STDOUT_FILENO);
        ::dup2(err.handle(), STDERR_FILENO);
        QElapsedTimer clock;
        clock.start();
        result.exitCode = entry();
        result.wallMs = clock.elapsed();
        std::fflush(stdout);
        std::fflush(stderr);
        ::dup2(savedOut, STDOUT_FILENO);
        ::dup2(savedErr, STDERR_FILENO);
        ::close(savedOut);
        ::close(savedErr);
        result.finished = true;
        out.seek(0);
        err.seek(0);
        result.out = QString::fromUtf8(out.readAll());
        result.err = QString::fromUtf8(err.readAll());
        return result;
    }

    // onOutput sees the whole standard output so far, each time more arrives.
    UpdateRun run(int timeoutMs = 240000, std::function<void(const QString &)> onOutput = {})
    {
        storeSettings();
        QProcess quib;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        m_settings.passTo(env);
        // Should the file be ignored, an empty folder, not the user's settings.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_dir.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_STATE_HOME"), stateFolder());
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        for (auto it = environment.cbegin(); it != environment.cend(); ++it) {
            if (it.value().isEmpty())
                env.remove(it.key());
            else
                env.insert(it.key(), it.value());
        }
        quib.setProcessEnvironment(env);
        if (!errorFile.isEmpty())
            quib.setStandardErrorFile(errorFile, QIODevice::Append);
        if (!outputFile.isEmpty())
            quib.setStandardOutputFile(outputFile, QIODevice::Append);

        struct rusage before
        {
        };
        getrusage(RUSAGE_CHILDREN, &before);
        QElapsedTimer clock;
        clock.start();
        UpdateRun result;
        QEventLoop loop;
        QTimer deadline;
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
        QObject::connect(&quib, &QProcess::finished, &loop, &QEventLoop::quit);
        QObject::connect(&quib, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
        QObject::connect(&quib, &QProcess::readyReadStandardOutput, &loop, [&] {
            result.out += QString::fromUtf8(quib.readAllStandardOutput());
            if (onOutput)
                onOutput(result.out);
        });
        ShortReader reader(outputReaderBytes, [&](const QByteArray &bytes) {
            result.out += QString::fromUtf8(bytes);
            if (onOutput)
                onOutput(result.out);
        });
        if (outputReaderBytes >= 0) {
            if (!reader.isOpen())
                return result;
            const int writeEnd = reader.writeEnd();
            quib.setChildProcessModifier([writeEnd] { ::dup2(writeEnd, STDOUT_FILENO); });
        }
        deadline.start(timeoutMs);
        quib.start(program, arguments);
        m_pid = quib.processId();
        reader.childStarted();
        loop.exec();
        m_pid = 0;
        result.finished = quib.state() == QProcess::NotRunning && quib.error() != QProcess::FailedToStart;
        result.wallMs = clock.elapsed();
        if (!result.finished) {
            quib.kill();
            quib.waitForFinished(3000);
        }
        struct rusage after
        {
        };
        getrusage(RUSAGE_CHILDREN, &after);
        result.cpuSeconds = seconds(after.ru_utime) + seconds(after.ru_stime) - seconds(before.ru_utime) -
                            seconds(before.ru_stime);
        result.exitCode = quib.exitStatus() == QProcess::NormalExit ? quib.exitCode() : -1;
        if (outputFile.isEmpty())
            result.out += QString::fromUtf8(quib.readAllStandardOutput());
        if (errorFile.isEmpty())
            result.err = QString::fromUtf8(quib.readAllStandardError());
        return result;
    }

private:
    void storeSettings()
    {
        if (!writeSettings)
            return;
        SettingsStore store(m_settings.file());
        QSettings &conf = store.raw();
        // The record of the runs before stays, as it would on the machine.
        for (const QString &key : conf.allKeys())
            if (!key.startsWith(QLatin1String("LastUpdate/")))
                conf.remove(key);
        for (auto it = settings.cbegin(); it != settings.cend(); ++it)
            conf.setValue(it.key(), it.value());
        for (auto it = ports.cbegin(); it != ports.cend(); ++it)
            conf.setValue(QStringLiteral("Ports/COM%1").arg(it.key()), it.value());
    }
    static double seconds(const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; }
    TestSettings m_settings;
    QTemporaryDir m_dir;
    qint64 m_pid = 0;
};
