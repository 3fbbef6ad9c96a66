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
