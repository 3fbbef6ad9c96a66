#pragma once

#include <QByteArray>

#include <optional>

// Cuts the received byte stream into commands. A command ends at CR LF, except the
// Superenalotto data command ("S" letter "W N0 " or "W 00 " and a body of CR LF lines),
// which ends at the first "E" that follows a CR LF.
class CommandFramer
{
public:
    // Beyond this many bytes without an end, the bytes so far count as one command.
    static constexpr qsizetype MaxCommand = 64 * 1024;

    void feed(const QByteArray &bytes) { m_buffer += bytes; }
    std::optional<QByteArray> next();
    static bool isDataCommandStart(const QByteArray &firstLine);

private:
    QByteArray m_buffer;
};
