#include "command_framer.h"

#include <QRegularExpression>

bool CommandFramer::isDataCommandStart(const QByteArray &firstLine)
{
    static const QRegularExpression prefix(QStringLiteral("^S[A-Z]?W (N0|00) "));
    return prefix.match(QString::fromLatin1(firstLine)).hasMatch();
}

std::optional<QByteArray> CommandFramer::next()
{
    const qsizetype lineEnd = m_buffer.indexOf("\r\n");
    std::optional<QByteArray> command;
    if (lineEnd >= 0 && !isDataCommandStart(m_buffer.left(lineEnd))) {
        command = m_buffer.left(lineEnd);
        m_buffer.remove(0, lineEnd + 2);
    } else if (lineEnd >= 0) {
        const qsizetype bodyEnd = m_buffer.indexOf("\r\nE", lineEnd);
        if (bodyEnd >= 0) {
            command = m_buffer.left(bodyEnd + 3);
            m_buffer.remove(0, bodyEnd + 3);
        }
    }
    if (!command && m_buffer.size() > MaxCommand) {
        command = m_buffer;
        m_buffer.clear();
    }
    return command;
}
