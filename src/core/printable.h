#pragma once

#include <QString>

// Text from outside (a device, a settings file) printed for people: control characters
// become "?", so one record stays one line and no escape sequence reaches a terminal.
inline QString printable(QString text)
{
    for (QChar &c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = QLatin1Char('?');
    return text;
}
