#pragma once

// For the few test cases that Wine cannot run as Windows would.

#ifdef _WIN32
#include <windows.h>
#endif

// Wine's ntdll exports wine_get_version; Windows' does not.
inline bool runningUnderWine()
{
#ifdef _WIN32
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
#else
    return false;
#endif
}
