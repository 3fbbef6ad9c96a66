#include "content/lotto_tables.h"

#include "content/data_text.h"
#include "content/numbers.h"
#include "content/row_builders.h"
#include "content/wheels.h"

#include <array>
#include <optional>

namespace {
constexpr int DrawFields = 5;
constexpr int LateFields = 6;

using WheelNumbers = std::array<bool, Wheels::count + 1>; // by wheel: its last list is all numbers

// One wheel line into its row: the builder's row, a refusal noted, whether it is all numbers.
template <typename Builder>
void readWheel(int wheel, const QString &list, const QString &addrPanel, Builder build, int fields,
               QStringList &rows, QStringList &refused, WheelNumbers &numbers)
{
    const QString code = Wheels::code(wheel);
    rows[wheel] = build(code, list, addrPanel);
    if (rows[wheel] == RowRefused)
        refused << code;
    numbers[wheel] = IsNumberList(list, fields);
}

// The first wheel whose list was missing or not all numbers; -1 when none.
int firstBadWheel(const WheelNumbers &numbers)
{
    for (int wheel = 1; wheel <= Wheels::count; ++wheel)
        if (!numbers[wheel])
            return wheel;
    return -1;
}
} // namespace

EstrTable ReadEstrTable(QStringView text, const QString &addrPanel)
{
    EstrTable table;
    std::optional<DrawDate> date;
    WheelNumbers numbers = {};
    for (const DataLine &line : ReadDataLines(text)) {
        if (line.key == QLatin1String("ESTRAZIONE")) {
            // The date row is built at the end, so it always carries the last draw number.
            table.draw = Numbers::padDigits(TrimBlanks(line.value), 3);
        } else if (line.key == QLatin1String("DATA")) {
            date = ParseDrawDate(line.value);
            if (!date) {
                table.dateRefused = true;
                return table;
            }
            if (table.draw.size() < 3)
                table.draw = QStringLiteral("000");
            table.found = true;
        } else if (const int wheel = Wheels::indexOf(line.key)) {
            readWheel(wheel, line.value, addrPanel, BuildDrawRow, DrawFields, table.rows, table.refusedWheels,
                      numbers);
            table.found = true;
        }
    }
    if (date) {
        table.day = date->day;
        table.month = date->month;
        table.rows[0] = BuildDateRow(addrPanel, table.draw, *date);
    }
    const bool dateComplete =
        date && IsWholeNumber(table.draw) && IsWholeNumber(table.day) && IsWholeNumber(table.month);
    table.firstBadRow = dateComplete ? firstBadWheel(numbers) : 0;
    if (table.found)
        table.rows[RowTableSize - 1] = BuildEndRow(addrPanel);
    return table;
}

RitaTable ReadRitaTable(QStringView text, const QString &addrPanel)
{
    RitaTable table;
    WheelNumbers numbers = {};
    for (const DataLine &line : ReadDataLines(text)) {
        if (const int wheel = Wheels::indexOf(line.key)) {
            readWheel(wheel, line.value, addrPanel, BuildLateRow, LateFields, table.rows, table.refusedWheels,
                      numbers);
            table.found = true;
        }
    }
    table.firstBadRow = firstBadWheel(numbers);
    if (table.found)
        table.rows[RowTableSize - 1] = BuildEndRow(addrPanel);
    return table;
}
