#pragma once

#include <QString>

// "2.3": the program's major and minor version without leading zeros.
QString quibVersionText();
