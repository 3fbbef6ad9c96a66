#pragma once

#include <QString>
#include <QStringList>

// The lines, each followed by CR LF, as the program's texts are laid out.
inline QString lines(const QStringList &texts)
{
    QString text;
    for (const QString &t : texts)
        text += t + QStringLiteral("\r\n");
    return text;
}

// The same lines as standard output shows them, in the platform's line ends.
inline QString outputLines(const QStringList &texts)
{
#ifdef Q_OS_WIN
    return lines(texts);
#else
    QString text;
    for (const QString &t : texts)
        text += t + QLatin1Char('\n');
    return text;
#endif
}
