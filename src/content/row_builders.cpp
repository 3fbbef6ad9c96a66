#include "content/row_builders.h"

#include "content/numbers.h"

#include <initializer_list>

namespace {
// The fields before the last are cut at the first comma each; the last field is whatever
// remains, further commas included.
QString buildRow(const char *letters, const QString &wheelCode, QStringView list, const QString &addrPanel,
                 std::initializer_list<int> widths)
{
    QString row = QLatin1Char('S') + addrPanel + QLatin1String(letters) + wheelCode + QLatin1Char(' ');
    qsizetype fieldsLeft = qsizetype(widths.size());
    for (int width : widths) {
        QStringView field = list;
        if (--fieldsLeft > 0) {
            const qsizetype comma = list.indexOf(u',');
            if (comma < 0)
                return RowRefused;
            field = list.left(comma);
            list = list.mid(comma + 1);
        }
        row += QLatin1Char(' ') + Numbers::padDigits(field.toString(), width);
    }
    return row + QStringLiteral(" E");
}
} // namespace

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
    return DrawDate{Numbers::padDigits(value.mid(second + 1), 2),
                    Numbers::padDigits(value.mid(first + 1, second - first - 1), 2)};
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
