#pragma once

// `quib --update`: one update session without any window; see the README.
// Returns the process exit status. Runs on an existing QCoreApplication.
int runUpdateCommand();
