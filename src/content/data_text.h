#pragma once

// Original names (ReadLine): the code does what the original program's did, so it keeps them; our
// own helpers are in Qt style (CONTRIBUTING, "Two kinds of names").

#include <QList>
#include <QString>
#include <QStringView>

// The data texts: lines KEY:value separated by CR LF, read up to the first empty line.
struct LineSplit
{
    QStringView line; // the characters before the first CR LF (or the whole text)
    QStringView rest; // the characters after that CR LF (empty when there was none)
};

// The next line of the text and what remains after it; only CR LF ends a line.
LineSplit ReadLine(QStringView text);

struct DataLine
{
    QString key; // upper-cased, not trimmed
    QString value;
};

// The reading loop: every line that has a ":" up to the first empty line, in order.
QList<DataLine> ReadDataLines(QStringView text);
