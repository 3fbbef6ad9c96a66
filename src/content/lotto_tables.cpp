#include "content/lotto_tables.h"

#include "content/data_text.h"
#include "content/numbers.h"
#include "content/row_builders.h"
#include "content/wheels.h"

#include <optional>

EstrTable ReadEstrTable(QStringView text, const QString &addrPanel)
{
    EstrTable table;
    std::optional<DrawDate> date;
    for (const DataLine &line : ReadDataLines(text)) {
        if (line.key == QLatin1String("ESTRAZIONE")) {
            // The date row is built at the end, so it always carries the last draw number.
            table.draw = Numbers::padDigits(line.value, 3);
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
            table.found = true;
        }
    }
    if (date) {
        table.day = date->day;
        table.month = date->month;
        table.rows[0] = BuildDateRow(addrPanel, table.draw, *date);
    }
    if (table.found)
        table.rows[RowTableSize - 1] = BuildEndRow(addrPanel);
    return table;
}

RitaTable ReadRitaTable(QStringView text, const QString &addrPanel)
{
    RitaTable table;
    for (const DataLine &line : ReadDataLines(text)) {
        if (const int wheel = Wheels::indexOf(line.key)) {
            const QString code = Wheels::code(wheel);
            table.rows[wheel] = BuildLateRow(code, line.value, addrPanel);
            if (table.rows[wheel] == RowRefused)
                table.refusedWheels << code;
            table.found = true;
        }
    }
    if (table.found)
        table.rows[RowTableSize - 1] = BuildEndRow(addrPanel);
    return table;
}

int firstIncompleteWheelRow(const QStringList &rows)
{
    for (int i = 1; i <= Wheels::count; ++i)
        if (i >= rows.size() || rows[i].isEmpty() || rows[i] == RowRefused)
            return i;
    return 0;
}
