#pragma once

// Original names (ReplyValue, IsPanelNumber): the code does what the original program's did, so it
// keeps them; our own helpers are in Qt style (CONTRIBUTING, "Two kinds of names").

#include <QString>

// The reply without its first character and its last two; "" for fewer than 3 characters.
QString ReplyValue(const QString &reply);

// "0000000001" < value < "9999999999", compared as plain text (character codes).
bool IsPanelNumber(const QString &value);

// The traffic-log text of a time-out: 500 -> "[timeout  .5 sec.]", 2500 -> "[timeout  2.5 sec.]".
QString timeoutText(int ms);
