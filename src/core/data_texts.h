#pragma once

#include <QString>

// The texts one session sends: downloaded, or taken from the debug window when the session
// starts. They belong to the session, so nothing done in a window mid-session changes what
// reaches the panel. A download is kept byte for byte (one character per byte, as the
// panel link writes it); the debug window shows a decoded copy. Each text has its row in
// the data-set table (core/data_sets.h).
struct DataTexts
{
    QString estr;
    QString rita;
    QString supe;
    QString msg;
};
