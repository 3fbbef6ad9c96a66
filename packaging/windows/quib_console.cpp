// quib.com, the console form of quib.exe: a console program, so cmd waits for it and
// %ERRORLEVEL% is quib.exe's exit code. Typed as "quib", cmd finds it before quib.exe
// (.COM comes first in PATHEXT). It starts quib.exe beside it with the same arguments and
// standard handles and returns what it returns. Text that quib.exe writes (UTF-8) to a
// console reaches the console through WriteConsoleW, so accents come out whatever the
// console's code page; files and pipes get quib.exe's bytes untouched.
#include "command_tail.h"

#include <windows.h>

#include <string>

namespace {
bool isConsole(HANDLE handle)
{
    DWORD mode = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

struct Pump
{
    HANDLE from = nullptr;
    HANDLE console = nullptr;
};

// Copies UTF-8 from the pipe to the console as UTF-16; a sequence cut by a read waits for
// the rest.
DWORD WINAPI pump(void *parameter)
{
    const Pump *p = static_cast<const Pump *>(parameter);
    std::string pending;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(p->from, buffer, sizeof buffer, &got, nullptr) && got > 0) {
        pending.append(buffer, got);
        size_t whole = pending.size();
        // Step back over an unfinished sequence at the end (at most 3 bytes).
        for (size_t back = 1; back <= 3 && back <= pending.size(); ++back) {
            const unsigned char c = static_cast<unsigned char>(pending[pending.size() - back]);
            if ((c & 0xC0) == 0x80)
                continue;
            const size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
            if (need > back)
                whole = pending.size() - back;
            break;
        }
        if (whole == 0)
            continue;
        const int units = MultiByteToWideChar(CP_UTF8, 0, pending.data(), int(whole), nullptr, 0);
        std::wstring text(size_t(units), L'\0');
        MultiByteToWideChar(CP_UTF8, 0, pending.data(), int(whole), text.data(), units);
        DWORD written = 0;
        WriteConsoleW(p->console, text.data(), DWORD(text.size()), &written, nullptr);
        pending.erase(0, whole);
    }
    return 0;
}

// Ctrl+C and Ctrl+Break reach quib.exe in the same console: this process waits for it
// to end as it chooses.
BOOL WINAPI ignoreControl(DWORD event)
{
    return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
}
} // namespace

int wmain()
{
    wchar_t self[MAX_PATH * 4];
    const DWORD length = GetModuleFileNameW(nullptr, self, DWORD(std::size(self)));
    if (length == 0 || length >= std::size(self))
        return 1;
    std::wstring program(self, length);
    program.replace(program.size() - 4, 4, L".exe");
    std::wstring line = L"\"" + program + L"\"" + argumentsOf(GetCommandLineW());

    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);

    // A console output becomes a pipe that this process turns into WriteConsoleW.
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    Pump pumps[2];
    HANDLE threads[2] = {};
    HANDLE *targets[2] = {&startup.hStdOutput, &startup.hStdError};
    for (int i = 0; i < 2; ++i) {
        if (!isConsole(*targets[i]))
            continue;
        HANDLE read = nullptr;
        HANDLE write = nullptr;
        if (!CreatePipe(&read, &write, &inherit, 0))
            continue;
        SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
        pumps[i] = {read, *targets[i]};
        *targets[i] = write;
        threads[i] = CreateThread(nullptr, 0, pump, &pumps[i], 0, nullptr);
    }
    SetConsoleCtrlHandler(ignoreControl, TRUE);

    PROCESS_INFORMATION child = {};
    if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &child)) {
        const std::wstring text = L"quib: cannot start " + program + L"\r\n";
        DWORD written = 0;
        const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
        if (isConsole(err))
            WriteConsoleW(err, text.data(), DWORD(text.size()), &written, nullptr);
        return 1;
    }
    CloseHandle(child.hThread);
    // Our ends of the pipes close, so each pump ends when quib.exe's output does.
    for (int i = 0; i < 2; ++i) {
        if (threads[i])
            CloseHandle(*targets[i]);
    }
    WaitForSingleObject(child.hProcess, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(child.hProcess, &code);
    for (HANDLE thread : threads) {
        if (thread)
            WaitForSingleObject(thread, 5000);
    }
    return int(code);
}
