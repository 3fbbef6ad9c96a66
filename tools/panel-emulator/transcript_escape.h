#pragma once

#include <QByteArray>
#include <QString>

// One received command as one transcript line: backslash as \\, CR as \r, LF as \n,
// every other byte outside 0x20..0x7E as \xHH (upper-case hex).
inline QString escapeTranscriptLine(const QByteArray &bytes)
{
    static const char hex[] = "0123456789ABCDEF";
    QString line;
    line.reserve(bytes.size());
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b == '\\')
            line += QLatin1String("\\\\");
        else if (b == '\r')
            line += QLatin1String("\\r");
        else if (b == '\n')
            line += QLatin1String("\\n");
        else if (b < 0x20 || b > 0x7E)
            line += QLatin1String("\\x") + QLatin1Char(hex[b >> 4]) + QLatin1Char(hex[b & 0xF]);
        else
            line += QLatin1Char(c);
    }
    return line;
}
