#include "exchange_parts.h"

#include "core/log_categories.h"

#include <QSerialPort>

QString commandTrafficLine(int portNumber, const QString &command)
{
    return QString::number(portNumber) + QStringLiteral("-> ") + command + QStringLiteral("\r\n");
}

QString replyTrafficLine(int portNumber, const QString &shown)
{
    return QString::number(portNumber) + QStringLiteral("<- ") + shown + QStringLiteral("\r\n");
}

void writeFramed(QSerialPort &port, int portNumber, const QByteArray &command)
{
    const QByteArray line = command.contains("\r\n") ? command : command + "\r\n";
    port.write(line);
    qCDebug(lcLink).nospace() << "COM" << portNumber << " sent " << line;
}

void dropStaleInput(QSerialPort &port)
{
#ifdef Q_OS_WIN
    // Qt keeps a read pending on a Windows port; purging the driver restarts that reading, so
    // it is done only when there is something to drop.
    if (port.bytesAvailable() > 0)
        port.clear(QSerialPort::Input);
#else
    port.clear(QSerialPort::Input); // the driver's buffer, which Qt has not read yet
#endif
    port.readAll();
}

void logReplyEnd(int portNumber, ReplyEnd end, qint64 waitedMs, int waitMs, const QByteArray &reply)
{
    if (end == ReplyEnd::Answered) {
        qCDebug(lcLink).nospace() << "COM" << portNumber << " reply after " << waitedMs << " ms: " << reply;
        return;
    }
    const char *what = end == ReplyEnd::Cancelled ? " cancelled"
                       : end == ReplyEnd::Stopped ? " stopped, no longer needed by the search,"
                                                  : " time-out";
    qCDebug(lcLink).nospace() << "COM" << portNumber << what << " after " << waitedMs << " of " << waitMs
                              << " ms, received: " << reply;
}
