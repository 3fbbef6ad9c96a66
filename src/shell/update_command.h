#pragma once

#include "session/session_result.h"

#include <QString>

#include <cstdio>
#include <functional>

class SessionParts;

struct UpdateCommandOptions
{
    bool onlyIfNeeded = false; // --if-needed: nothing sent for a draw the panel already shows
    bool notify = false;       // --notify: a failed run is also told in a desktop notification
};

// `quib --update [--if-needed] [--notify]`: one update session without any window; see the
// README. Returns the process exit status. Runs on an existing QCoreApplication.
int runUpdateCommand(const UpdateCommandOptions &options);

// Called on the parts of each later runUpdateCommand() just before its session runs, so that a
// test running the command in-process can shorten its waits; the program never sets one.
void setUpdateCommandPartsHook(std::function<void(SessionParts &)> hook);

// The notification's body for a run that failed (the verdict, or the line that ended it);
// empty for a run that needs none.
QString failureNoticeBody(const SessionResult &result, const QString &log);

// `quib --status [--json]`: the record of the last session, in lines or as one JSON object;
// 0 when it went well, 1 otherwise.
int runStatusCommand(std::FILE *out, bool json = false);
