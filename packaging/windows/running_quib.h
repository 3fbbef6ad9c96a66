#pragma once

// Quib programs running from an install folder, whose files Windows keeps locked: the setup
// and the uninstaller wait for a run without a window (the scheduled update, a console run)
// and ask about the window, which the user closes.
#include <windows.h>

#include <tlhelp32.h>
#include <winternl.h>

#include <string>
#include <vector>

namespace quib_running {

inline std::wstring lowered(std::wstring text)
{
    for (wchar_t &c : text)
        c = wchar_t(towlower(c));
    return text;
}

struct Found
{
    int count = 0;
    bool window = false; // one of them is the window (or another run that waits for the user)
};

// The command line another process was started with, read from its memory (Wine has no
// ProcessCommandLineInformation); false when it cannot be read (another user's process).
inline bool commandLineOf(HANDLE process, std::wstring *line)
{
    using Query = LONG(NTAPI *)(HANDLE, ULONG, PVOID, ULONG, PULONG);
    const auto query = reinterpret_cast<Query>(reinterpret_cast<void *>(
        GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationProcess")));
    PROCESS_BASIC_INFORMATION basic = {};
    ULONG length = 0;
    if (!query || query(process, 0 /* ProcessBasicInformation */, &basic, sizeof basic, &length) != 0 ||
        !basic.PebBaseAddress)
        return false;
    PEB peb = {};
    RTL_USER_PROCESS_PARAMETERS parameters = {};
    SIZE_T read = 0;
    if (!ReadProcessMemory(process, basic.PebBaseAddress, &peb, sizeof peb, &read) ||
        !ReadProcessMemory(process, peb.ProcessParameters, &parameters, sizeof parameters, &read))
        return false;
    line->assign(parameters.CommandLine.Length / sizeof(wchar_t), L' ');
    return ReadProcessMemory(process, parameters.CommandLine.Buffer, line->data(),
                             parameters.CommandLine.Length, &read) &&
           read == parameters.CommandLine.Length;
}

// quib.exe and quib.com whose program file is in one of the folders (or below). A run with
// --update (the scheduled one, or a console's) ends by itself; any other is the window.
inline Found find(const std::vector<std::wstring> &folders)
{
    Found found;
    std::vector<std::wstring> prefixes;
    for (const std::wstring &folder : folders) {
        if (folder.empty())
            continue;
        std::wstring prefix = lowered(folder);
        if (prefix.back() != L'\\')
            prefix += L'\\';
        prefixes.push_back(prefix);
    }
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return found;
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        const std::wstring name = lowered(entry.szExeFile);
        if (name != L"quib.exe" && name != L"quib.com")
            continue;
        HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, entry.th32ProcessID);
        const bool readable = process != nullptr;
        if (!process)
            process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID);
        if (!process)
            continue;
        wchar_t path[MAX_PATH * 4];
        DWORD length = DWORD(std::size(path));
        bool ours = false;
        if (QueryFullProcessImageNameW(process, 0, path, &length)) {
            const std::wstring image = lowered(std::wstring(path, length));
            for (const std::wstring &prefix : prefixes)
                ours = ours || image.compare(0, prefix.size(), prefix) == 0;
        }
        std::wstring line;
        if (ours) {
            ++found.count;
            // Unreadable: taken for a run that ends, waited for within the bound.
            if (readable && commandLineOf(process, &line) && line.find(L" --update") == std::wstring::npos)
                found.window = true;
        }
        CloseHandle(process);
    }
    CloseHandle(snapshot);
    return found;
}

// A scheduled run ends within minutes (its task stops it after 15): waits up to boundMs while
// no Quib window is open. True when no Quib runs from the folders any more.
inline bool waitUntilNoneRuns(const std::vector<std::wstring> &folders, DWORD boundMs)
{
    const ULONGLONG until = GetTickCount64() + boundMs;
    for (;;) {
        const Found found = find(folders);
        if (found.count == 0)
            return true;
        if (found.window || GetTickCount64() >= until)
            return false;
        Sleep(250);
    }
}

// Long enough for a scheduled update, which takes well under a minute when the panel answers.
constexpr DWORD ScheduledRunBoundMs = 3 * 60 * 1000;

} // namespace quib_running
