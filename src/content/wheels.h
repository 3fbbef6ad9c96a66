#pragma once

#include <QString>

// The 11 Lotto wheels; the wheel code is also the row index of the draw and late tables.
namespace Wheels {

inline constexpr int count = 11;

// 1 to 11 for a wheel key (already upper-cased), 0 for any other key.
int indexOf(const QString &key);

// "01" to "11".
QString code(int index);

} // namespace Wheels
