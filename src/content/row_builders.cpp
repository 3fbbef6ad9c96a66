#include "content/row_builders.h"

#include "content/numbers.h"

#include <algorithm>
#include <initializer_list>

namespace {
QString buildRow(const char *letters, const QString &wheelCode, QStringView list, const QString &addrPanel,
                 std::initializer_list<int> widths)
{
    const std::optional<QList<QStringView>> fields = ListFields(list, int(widths.size()));
    if (!fields)
        return RowRefused;
    QString row = QLatin1Char('S') + addrPanel + QLatin1String(letters) + wheelCode + QLatin1Char(' ');
    qsizetype i = 0;
    for (int width : widths)
        row += QLatin1Char(' ') + Numbers::padDigits(fields->at(i++).toString(), width);
    return row + QStringLiteral(" E");
}

QStringView trimmedBlanks(QStringView text)
{
    while (!text.isEmpty() && (text.front() == u' ' || text.front() == u'\t'))
        text = text.mid(1);
    while (!text.isEmpty() && (text.back() == u' ' || text.back() == u'\t'))
        text.chop(1);
    return text;
}
} // namespace

std::optional<QList<QStringView>> ListFields(QStringView list, int count)
{
    QList<QStringView> fields;
    for (int i = 1; i < count; ++i) {
        const qsizetype comma = list.indexOf(u',');
        if (comma < 0)
            return std::nullopt;
        fields << trimmedBlanks(list.left(comma));
        list = list.mid(comma + 1);
    }
    fields << trimmedBlanks(list);
    return fields;
}

bool IsWholeNumber(QStringView text)
{
    return !text.isEmpty() && Numbers::leadingDigits(text).size() == text.size();
}

bool IsNumberList(QStringView list, int count)
{
    const std::optional<QList<QStringView>> fields = ListFields(list, count);
    return fields && std::all_of(fields->cbegin(), fields->cend(), IsWholeNumber);
}

QString TrimBlanks(const QString &text)
{
    return trimmedBlanks(text).toString();
}

QString BuildDrawRow(const QString &wheelCode, const QString &numberList, const QString &addrPanel)
{
    return buildRow("WR", wheelCode, numberList, addrPanel, {2, 2, 2, 2, 2});
}

QString BuildLateRow(const QString &wheelCode, const QString &numberList, const QString &addrPanel)
{
    return buildRow("WT", wheelCode, numberList, addrPanel, {2, 3, 2, 3, 2, 3});
}

QString insufficientDataMessage(const QString &wheelCode)
{
    return QStringLiteral("ERRORE: dati insufficienti sulla ruota n.") + wheelCode + QLatin1Char('!');
}

std::optional<DrawDate> ParseDrawDate(const QString &value)
{
    const qsizetype first = value.indexOf(QLatin1Char('/'));
    if (first < 0)
        return std::nullopt;
    const qsizetype second = value.indexOf(QLatin1Char('/'), first + 1);
    if (second < 0)
        return std::nullopt;
    return DrawDate{Numbers::padDigits(TrimBlanks(value.mid(second + 1)), 2),
                    Numbers::padDigits(TrimBlanks(value.mid(first + 1, second - first - 1)), 2)};
}

QString BuildDateRow(const QString &addrPanel, const QString &draw, const DrawDate &date)
{
    return QLatin1Char('S') + addrPanel + QStringLiteral("WD ") + draw + QLatin1Char(' ') + date.day +
           QLatin1Char(' ') + date.month + QStringLiteral(" E");
}

QString BuildEndRow(const QString &addrPanel)
{
    return QLatin1Char('S') + addrPanel + QStringLiteral("WME");
}

QString BuildEndRowWY00E(const QString &addrPanel)
{
    return QLatin1Char('S') + addrPanel + QStringLiteral("WY00E");
}
