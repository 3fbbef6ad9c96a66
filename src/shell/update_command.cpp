#include "shell/update_command.h"

#include <cstdio>

int runUpdateCommand()
{
    // Wired to the session in its own change.
    std::fputs("quib --update: not available in this build yet\n", stderr);
    return 1;
}
