#include "core/version.h"

#include "quib_version.h"

QString quibVersionText()
{
    return QStringLiteral("%1.%2").arg(QUIB_VERSION_MAJOR).arg(QUIB_VERSION_MINOR);
}
