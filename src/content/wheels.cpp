#include "content/wheels.h"

#include <array>

namespace {
constexpr std::array<const char *, Wheels::count> keys = {
    "BARI",    "CAGLIARI", "FIRENZE", "GENOVA",  "MILANO",    "NAPOLI",
    "PALERMO", "ROMA",     "TORINO",  "VENEZIA", "NAZIONALE",
};
} // namespace

namespace Wheels {

int indexOf(const QString &key)
{
    for (int i = 0; i < count; ++i)
        if (key == QLatin1String(keys[i]))
            return i + 1;
    return 0;
}

QString code(int index)
{
    return QStringLiteral("%1").arg(index, 2, 10, QLatin1Char('0'));
}

} // namespace Wheels
