#pragma once

#include "running_under_wine.h"

#include <QByteArray>
#include <QEventLoop>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>

// Starts a tool and waits (bounded) for the line it prints once it is ready, such as
// "PTY /dev/pts/4" or "PORT 40123". Returns what follows the prefix, or "" with *error set.
inline QString startAndWaitForLine(QProcess &process, const QString &program, const QStringList &args,
                                   const QByteArray &prefix, int timeoutMs, QString *error)
{
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setReadChannel(QProcess::StandardOutput);
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::readyReadStandardOutput, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    deadline.start(timeoutMs);
    process.start(program, args);
    // Wine's CreateProcess now and then fails with "Internal error": the new process died in
    // Wine's own start-up, before the program ran. Only that failure is tried again.
    for (int retry = 0; retry < 3 && process.state() == QProcess::NotRunning &&
                        process.error() == QProcess::FailedToStart && runningUnderWine();
         ++retry)
        process.start(program, args);
    QString found;
    while (deadline.isActive() && process.state() != QProcess::NotRunning) {
        if (process.canReadLine()) {
            const QByteArray line = process.readLine().trimmed();
            if (line.startsWith(prefix)) {
                found = QString::fromLocal8Bit(line.mid(prefix.size()));
                break;
            }
            continue;
        }
        loop.exec();
    }
    QObject::disconnect(&process, nullptr, &loop, nullptr);
    if (found.isEmpty() && error)
        *error = QStringLiteral("%1 did not report \"%2\" (%3): %4")
                     .arg(program, QString::fromLatin1(prefix.trimmed()), process.errorString(),
                          QString::fromLocal8Bit(process.readAllStandardError()));
    return found;
}
