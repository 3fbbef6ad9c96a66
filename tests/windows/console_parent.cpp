// console-parent.exe <program> [arguments...]: a rig helper for tst_windows_update. Starts the
// program in this console with this program's standard handles, as a shell does, then takes
// no Ctrl+C itself while it waits; returns the program's exit code (255: it did not start).
#include <windows.h>

#include <string>

int wmain(int argc, wchar_t **argv)
{
    std::wstring command;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            command += L' ';
        command += L'"';
        command += argv[i];
        command += L'"';
    }
    STARTUPINFOW start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    start.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    start.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION child{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &start, &child))
        return 255;
    // Only now: a child inherits this.
    SetConsoleCtrlHandler(nullptr, TRUE);
    WaitForSingleObject(child.hProcess, INFINITE);
    DWORD code = 255;
    GetExitCodeProcess(child.hProcess, &code);
    return int(code);
}
