#pragma once

#include <QString>
#include <QStringList>

// The row tables of the Lotto draw and the late numbers, read from their data texts.
// Index 0 is the date row (draw only), 1 to 11 the wheels, 12 the end row.
inline constexpr int RowTableSize = 13;

struct EstrTable
{
    QStringList rows = QStringList(RowTableSize);
    QString draw;  // at least three digits; "000" while a date is known but no draw number
    QString day;   // from the last "DATA" line
    QString month; // from the last "DATA" line
    bool found = false;
    bool dateRefused = false;  // a "DATA" value without two "/": reading stopped there
    QStringList refusedWheels; // wheel codes whose list the builder refused, in reading order
    // The first row (0 the date row, 1 to 11 the wheels) that is missing, refused or holds
    // something that is not a number; -1 when the whole draw can be sent.
    int firstBadRow = -1;
};

EstrTable ReadEstrTable(QStringView text, const QString &addrPanel);

struct RitaTable
{
    QStringList rows = QStringList(RowTableSize); // row 0 stays empty
    bool found = false;
    QStringList refusedWheels;
    int firstBadRow = -1; // as for the draw, wheels 1 to 11 only
};

RitaTable ReadRitaTable(QStringView text, const QString &addrPanel);
