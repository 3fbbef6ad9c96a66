#pragma once

#include <cstdio>

// quib --list-ports: one line for each of COM1..COM15 with the device behind it, whether it
// exists, whether this user may open it (else the group that may) and whether another
// program holds it. Opens no port and sends nothing. Returns the exit status.
int runListPortsCommand(std::FILE *out);
