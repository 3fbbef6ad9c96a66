#pragma once

// Original names (BuildDrawRow, BuildLateRow): the code does what the original program's did, so
// it keeps them; our own helpers are in Qt style (CONTRIBUTING, "Two kinds of names").

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

// The Lotto row commands. addrPanel is the panel's address letter ("L", "J" or empty).

// The failure result of both wheel-row builders.
inline const QString RowRefused = QStringLiteral("ERROR");

// "S" ADDR "WR" CODE, two blanks, the five numbers; "ERROR" for fewer than four commas.
QString BuildDrawRow(const QString &wheelCode, const QString &numberList, const QString &addrPanel);

// "S" ADDR "WT" CODE, two blanks, three pairs of late number and delay; "ERROR" for fewer
// than five commas.
QString BuildLateRow(const QString &wheelCode, const QString &numberList, const QString &addrPanel);

// The fields of a number list: the first count - 1 are cut at the first comma each, the last
// is whatever remains (further commas included); blanks around a field are not part of it.
// nullopt when the list has fewer than count - 1 commas.
std::optional<QList<QStringView>> ListFields(QStringView list, int count);

// Decimal digits only, at least one.
bool IsWholeNumber(QStringView text);
// Every field of the list (as ListFields cuts it) a whole number.
bool IsNumberList(QStringView list, int count);
// Without the blanks and tabs at either end.
QString TrimBlanks(const QString &text);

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

// "S" ADDR "WME" (also the Superenalotto closing command, with its letter) and the end row
// of the panels that take "WY00E".
QString BuildEndRow(const QString &addrPanel);
QString BuildEndRowWY00E(const QString &addrPanel);
