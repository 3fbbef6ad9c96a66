// A stand-in for quib.exe in an install folder, for the setup's and uninstaller's wait: with
// --update it is a scheduled run, which ends when the file named after it appears; without,
// it is the window, which runs until it is ended.
#include <windows.h>

#include <cstdio>
#include <string>

int wmain(int argc, wchar_t **argv)
{
    std::printf("running\n");
    std::fflush(stdout);
    if (argc >= 3 && std::wstring(argv[1]) == L"--update") {
        while (GetFileAttributesW(argv[2]) == INVALID_FILE_ATTRIBUTES)
            Sleep(100);
        return 0;
    }
    Sleep(INFINITE);
    return 0;
}
