#pragma once

#include <QByteArray>
#include <QSerialPort>
#include <QString>

// A reply is kept up to this size; a device that floods the line cannot eat memory.
constexpr qsizetype MaxReply = 64 * 1024;

// The pieces every exchange on a port is made of, whether it holds the event loop (Transact)
// or waits on it beside other ports (a search line).

// "3-> SLPE\r\n": the traffic-log line of a command as the caller gave it.
QString commandTrafficLine(int portNumber, const QString &command);
// "3<- P0588000204OK\r\n"; `shown` is the reply or the time-out text.
QString replyTrafficLine(int portNumber, const QString &shown);

// What the traffic log shows for a reply a search stopped waiting for, once a lower port
// had answered.
inline QString stoppedText()
{
    return QStringLiteral("[stopped]");
}

// A reply ends with "OK" or "ERROR"; bytes holding either answered a command.
inline bool holdsReplyEnd(const QByteArray &bytes)
{
    return bytes.contains("OK") || bytes.contains("ERROR");
}

// The errors after which the device is taken as gone (unplugged, or the driver failed).
inline bool meansDeviceLost(QSerialPort::SerialPortError error)
{
    return error == QSerialPort::ReadError || error == QSerialPort::ResourceError ||
           error == QSerialPort::WriteError;
}

// Writes the command with CR LF appended, unless it holds CR LF already.
void writeFramed(QSerialPort &port, int portNumber, const QByteArray &command);

// Drops what is waiting, in Qt's buffer and the driver's: only bytes that arrive after a
// command may answer it.
void dropStaleInput(QSerialPort &port);

enum class ReplyEnd {
    Answered,
    TimedOut,
    Cancelled,
    Stopped, // a search no longer needs this port
};
// The quib.link line that ends an exchange.
void logReplyEnd(int portNumber, ReplyEnd end, qint64 waitedMs, int waitMs, const QByteArray &reply);
