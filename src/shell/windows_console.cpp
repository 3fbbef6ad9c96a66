#include "shell/windows_console.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>

#include <cstdio>

namespace {
bool hasHandle(DWORD which)
{
    const HANDLE handle = GetStdHandle(which);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}
} // namespace

void attachParentConsole()
{
    const bool out = hasHandle(STD_OUTPUT_HANDLE);
    const bool err = hasHandle(STD_ERROR_HANDLE);
    // Joined even with both handles redirected (quib.com, "quib --update > log.txt"): Ctrl+C
    // typed in that console then reaches this program too. The handles are left as given.
    if (!AttachConsole(ATTACH_PARENT_PROCESS))
        return; // started from the desktop or a scheduler: nothing to join
    if (!out && std::freopen("CONOUT$", "w", stdout))
        SetStdHandle(STD_OUTPUT_HANDLE, reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stdout))));
    if (!err && std::freopen("CONOUT$", "w", stderr))
        SetStdHandle(STD_ERROR_HANDLE, reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stderr))));
}
#else
void attachParentConsole() {}
#endif
