#include "content/data_text.h"

LineSplit ReadLine(QStringView text)
{
    const qsizetype end = text.indexOf(u"\r\n");
    if (end < 0)
        return {text, QStringView()};
    return {text.left(end), text.mid(end + 2)};
}

QList<DataLine> ReadDataLines(QStringView text)
{
    QList<DataLine> lines;
    QStringView rest = text;
    for (;;) {
        const LineSplit next = ReadLine(rest);
        rest = next.rest;
        if (next.line.isEmpty())
            break;
        const qsizetype colon = next.line.indexOf(u':');
        if (colon < 0)
            continue;
        lines.append({next.line.left(colon).toString().toUpper(), next.line.mid(colon + 1).toString()});
    }
    return lines;
}
