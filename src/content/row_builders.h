#pragma once

#include <QString>

#include <optional>

// The Lotto row commands. addrPanel is the panel's address letter ("L", "J" or empty).

// The failure result of both wheel-row builders.
inline const QString RowRefused = QStringLiteral("ERROR");

// "S" ADDR "WR" CODE, two blanks, the five numbers; "ERROR" for fewer than four commas.
QString BuildDrawRow(const QString &wheelCode, const QString &numberList, const QString &addrPanel);

// "S" ADDR "WT" CODE, two blanks, three pairs of late number and delay; "ERROR" for fewer
// than five commas.
QString BuildLateRow(const QString &wheelCode, const QString &numberList, const QString &addrPanel);

// What the user is told when a builder refuses a wheel's list.
QString insufficientDataMessage(const QString &wheelCode);

struct DrawDate
{
    QString day;   // at least two digits
    QString month; // at least two digits
};

// "2010/12/31": the year is skipped, the month follows the first "/", the day is all the
// text after the second; nothing without two "/".
std::optional<DrawDate> ParseDrawDate(const QString &value);

// "S" ADDR "WD " DRAW " " DAY " " MONTH " E".
QString BuildDateRow(const QString &addrPanel, const QString &draw, const DrawDate &date);

// "S" ADDR "WME" and the end row of the panels that take "WY00E".
QString BuildEndRow(const QString &addrPanel);
QString BuildEndRowWY00E(const QString &addrPanel);
