#pragma once

#include <cstdio>

// `quib --update [--if-needed]`: one update session without any window; see the README.
// Returns the process exit status. Runs on an existing QCoreApplication.
int runUpdateCommand(bool onlyIfNeeded);

// `quib --status`: the record of the last session; 0 when it went well, 1 otherwise.
int runStatusCommand(std::FILE *out);
