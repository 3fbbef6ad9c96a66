// Uninstall.exe in the install folder. The NSIS uninstaller copies itself to the temporary
// folder, starts the copy and returns at once, so "Uninstall.exe /S" in a script would go
// on while files are still being removed. This starts that copy itself, waits for it and
// returns its exit code; when the uninstall removed the folder's contents it moves itself
// out, so the folder is gone when it returns, and leaves nothing behind once it has ended.
//
// Exit codes besides the uninstaller's: 2 it could not be started, 5 Quib is running (the
// window, or an update that did not end in time), 3010 done, but Windows deletes
// Uninstall.exe only at the next restart (when it could not be deleted otherwise).
#include "command_tail.h"
#include "running_quib.h"

#include <windows.h>

#include <shellapi.h>

#include <string>

namespace {
constexpr int CannotStart = 2;
constexpr int QuibRunning = 5;
constexpr int RestartNeeded = 3010;      // ERROR_SUCCESS_REBOOT_REQUIRED, as Windows installers say it
constexpr DWORD ElevationRequired = 740; // ERROR_ELEVATION_REQUIRED, which MinGW does not name

std::wstring tempFile(const wchar_t *stem)
{
    wchar_t folder[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
    return std::wstring(folder, length) + stem + std::to_wstring(GetCurrentProcessId()) + L".exe";
}

bool silent()
{
    int count = 0;
    wchar_t **arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    bool found = false;
    for (int i = 1; arguments && i < count; ++i)
        found = found || std::wstring(arguments[i]) == L"/S";
    LocalFree(arguments);
    return found;
}

void tell(const std::wstring &text)
{
    MessageBoxW(nullptr, text.c_str(), L"Quib", MB_OK | MB_ICONSTOP);
}

std::wstring systemReason(DWORD error)
{
    wchar_t *text = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                       FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, error, 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    std::wstring reason = text ? text : L"";
    LocalFree(text);
    while (!reason.empty() && (reason.back() == L'\n' || reason.back() == L'\r' || reason.back() == L'.'))
        reason.pop_back();
    return reason + L" (" + std::to_wstring(error) + L")";
}

// A running program cannot delete its own file, but it can move it. Once this program has
// ended, cmd.exe deletes the moved file (retrying for about half a minute); nothing is left
// for the next start of Windows. Its path goes through the environment, where cmd reads
// it once: a folder name may hold characters that cmd would otherwise interpret.
// With a folder, it removes the folder after the file (when the file could not be moved out).
bool deleteWhenEnded(const std::wstring &parked, const std::wstring &folder = std::wstring())
{
    wchar_t system[MAX_PATH + 1];
    const UINT length = GetSystemDirectoryW(system, MAX_PATH + 1);
    if (length == 0 || length > MAX_PATH || !SetEnvironmentVariableW(L"QUIB_PARKED", parked.c_str()) ||
        (!folder.empty() && !SetEnvironmentVariableW(L"QUIB_FOLDER", folder.c_str())))
        return false;
    const std::wstring cmd = std::wstring(system, length) + L"\\cmd.exe";
    std::wstring script = L"del /f /q \"%QUIB_PARKED%\" 2>nul";
    for (int attempt = 0; attempt < 30; ++attempt)
        script +=
            L" & if exist \"%QUIB_PARKED%\" (ping -n 2 127.0.0.1 >nul & del /f /q \"%QUIB_PARKED%\" 2>nul)";
    if (!folder.empty())
        script += L" & rmdir \"%QUIB_FOLDER%\" 2>nul";
    std::wstring line = L"\"" + cmd + L"\" /d /q /s /c \"" + script + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION cleaner = {};
    if (!CreateProcessW(cmd.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                        &startup, &cleaner))
        return false;
    CloseHandle(cleaner.hThread);
    CloseHandle(cleaner.hProcess);
    return true;
}
} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    wchar_t path[MAX_PATH * 4];
    const DWORD length = GetModuleFileNameW(nullptr, path, DWORD(std::size(path)));
    if (length == 0 || length >= std::size(path))
        return CannotStart;
    const std::wstring self(path, length);
    const std::wstring folder = self.substr(0, self.find_last_of(L'\\'));
    const bool quiet = silent();

    while (!quib_running::waitUntilNoneRuns({folder}, quib_running::ScheduledRunBoundMs)) {
        if (quiet ||
            MessageBoxW(nullptr,
                        L"Quib è in uso (la finestra o un aggiornamento in corso): chiudere Quib e scegliere "
                        L"Riprova.",
                        L"Quib", MB_RETRYCANCEL | MB_ICONEXCLAMATION) != IDRETRY)
            return QuibRunning;
    }

    const std::wstring real = folder + L"\\uninstall\\quib-uninstall.exe";
    const std::wstring copy = tempFile(L"quib-uninstall-");
    if (!CopyFileW(real.c_str(), copy.c_str(), FALSE)) {
        if (!quiet)
            tell(L"Impossibile avviare la disinstallazione di Quib: " + systemReason(GetLastError()) + L".");
        return CannotStart;
    }

    // _?= runs the NSIS uninstaller where it is, for the install folder named.
    std::wstring line = L"\"" + copy + L"\"" + argumentsOf(GetCommandLineW()) + L" _?=" + folder;
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child = {};
    if (!CreateProcessW(copy.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &child)) {
        const DWORD error = GetLastError();
        DeleteFileW(copy.c_str());
        if (!quiet)
            tell(error == ElevationRequired
                     ? std::wstring(L"Per disinstallare Quib servono i diritti di amministratore.")
                     : L"Impossibile avviare la disinstallazione di Quib: " + systemReason(error) + L".");
        return CannotStart;
    }
    CloseHandle(child.hThread);
    WaitForSingleObject(child.hProcess, INFINITE);
    DWORD code = CannotStart;
    GetExitCodeProcess(child.hProcess, &code);
    CloseHandle(child.hProcess);
    for (int attempt = 0; attempt < 20 && !DeleteFileW(copy.c_str()); ++attempt)
        Sleep(50);

    // Cancelled or refused: the real uninstaller is still there, and so is this program.
    if (GetFileAttributesW(real.c_str()) != INVALID_FILE_ATTRIBUTES)
        return int(code);
    // Moved out of the folder, so that it is gone when this returns; deleted from where it
    // went once this has ended. Where neither works, Windows deletes it at the next start,
    // and the exit code says a restart is pending.
    const std::wstring parked = tempFile(L"quib-uninstalled-");
    const bool moved = MoveFileExW(self.c_str(), parked.c_str(), MOVEFILE_REPLACE_EXISTING);
    RemoveDirectoryW(folder.c_str());
    // Not moved (a temporary folder on another drive): deleted where it is, with the folder.
    if (moved ? deleteWhenEnded(parked) : deleteWhenEnded(self, folder))
        return int(code);
    MoveFileExW(moved ? parked.c_str() : self.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
    return code == 0 ? RestartNeeded : int(code);
}
