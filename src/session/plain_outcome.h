#pragma once

#include "session/session_result.h"

#include <QString>

// How a session ended, said to a shop owner: the window's message area and the screen reader
// tell it; the log keeps the exact verdict.
struct PlainOutcome
{
    enum class Kind { Written, Incomplete, Failed, Interrupted };
    Kind kind = Kind::Written;
    QString sentence; // one plain sentence; empty when written
    QString verdict;  // the log's exact last line, when a data set is missing
};

PlainOutcome plainOutcome(const SessionResult &result);

// The few words for one data set's reason ("errore 500" gives "il servizio dati ha risposto
// con un errore"); a reason no row knows is given as it is.
QString plainReason(const QString &reason);
