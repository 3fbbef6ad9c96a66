#pragma once

#include <windows.h>

// The command line after the program name, as CreateProcess parsed it: what a starter
// passes on unchanged to the program it starts.
inline const wchar_t *argumentsOf(const wchar_t *line)
{
    bool quoted = false;
    for (; *line; ++line) {
        if (*line == L'"')
            quoted = !quoted;
        else if (!quoted && (*line == L' ' || *line == L'\t'))
            break;
    }
    return line;
}
