#pragma once

#include <QLoggingCategory>

// Diagnostics on standard error, off unless QT_LOGGING_RULES turns them on
// ("quib.*=true"); the README lists what each tells.
Q_DECLARE_LOGGING_CATEGORY(lcLink)    // quib.link: the serial port and every exchange on it
Q_DECLARE_LOGGING_CATEGORY(lcHttp)    // quib.http: each web request and how it ended
Q_DECLARE_LOGGING_CATEGORY(lcSession) // quib.session: the steps of an update session
