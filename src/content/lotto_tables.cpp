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

// The first wheel whose list was missing or not all numbers; -1 when none.
int firstBadWheel(const std::array<bool, Wheels::count + 1> &numbers)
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
    std::array<bool, Wheels::count + 1> numbers = {}; // by wheel: its last list is all numbers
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
            const QString code = Wheels::code(wheel);
            table.rows[wheel] = BuildDrawRow(code, line.value, addrPanel);
            if (table.rows[wheel] == RowRefused)
                table.refusedWheels << code;
            numbers[wheel] = IsNumberList(line.value, DrawFields);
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
    std::array<bool, Wheels::count + 1> numbers = {};
    for (const DataLine &line : ReadDataLines(text)) {
        if (const int wheel = Wheels::indexOf(line.key)) {
            const QString code = Wheels::code(wheel);
            table.rows[wheel] = BuildLateRow(code, line.value, addrPanel);
            if (table.rows[wheel] == RowRefused)
                table.refusedWheels << code;
            numbers[wheel] = IsNumberList(line.value, LateFields);
            table.found = true;
        }
    }
    table.firstBadRow = firstBadWheel(numbers);
    if (table.found)
        table.rows[RowTableSize - 1] = BuildEndRow(addrPanel);
    return table;
}
