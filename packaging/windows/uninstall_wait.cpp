// Uninstall.exe in the install folder. The NSIS uninstaller copies itself to the temporary
// folder, starts the copy and returns at once, so "Uninstall.exe /S" in a script would go
// on while files are still being removed. This starts that copy itself, waits for it and
// returns its exit code; when the uninstall removed the folder's contents it moves itself
// out of the way too, so the folder is gone when it returns.
#include "command_tail.h"

#include <windows.h>

#include <string>

namespace {
std::wstring tempFile(const wchar_t *stem)
{
    wchar_t folder[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
    return std::wstring(folder, length) + stem + std::to_wstring(GetCurrentProcessId()) + L".exe";
}
} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    wchar_t self[MAX_PATH * 4];
    const DWORD length = GetModuleFileNameW(nullptr, self, DWORD(std::size(self)));
    if (length == 0 || length >= std::size(self))
        return 1;
    std::wstring folder(self, length);
    folder.erase(folder.find_last_of(L'\\'));
    const std::wstring real = folder + L"\\uninstall\\quib-uninstall.exe";
    const std::wstring copy = tempFile(L"quib-uninstall-");
    if (!CopyFileW(real.c_str(), copy.c_str(), FALSE))
        return 2;

    // _?= runs the NSIS uninstaller where it is, for the install folder named.
    std::wstring line = L"\"" + copy + L"\"" + argumentsOf(GetCommandLineW()) + L" _?=" + folder;
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child = {};
    if (!CreateProcessW(copy.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &child)) {
        DeleteFileW(copy.c_str());
        return 2;
    }
    CloseHandle(child.hThread);
    WaitForSingleObject(child.hProcess, INFINITE);
    DWORD code = 2;
    GetExitCodeProcess(child.hProcess, &code);
    CloseHandle(child.hProcess);
    for (int attempt = 0; attempt < 20 && !DeleteFileW(copy.c_str()); ++attempt)
        Sleep(50);

    // Cancelled or refused: the real uninstaller is still there, and so is this program.
    if (GetFileAttributesW(real.c_str()) != INVALID_FILE_ATTRIBUTES)
        return int(code);
    // A running program cannot be deleted, but it can be moved: out of the folder, and
    // deleted at the next start of Windows.
    const std::wstring parked = tempFile(L"quib-uninstalled-");
    if (MoveFileExW(self, parked.c_str(), MOVEFILE_REPLACE_EXISTING))
        MoveFileExW(parked.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
    else
        MoveFileExW(self, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
    RemoveDirectoryW(folder.c_str());
    return int(code);
}
