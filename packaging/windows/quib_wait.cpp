// quib-wait.exe, which the setup runs from its temporary folder before it replaces files:
// exit 0 when no Quib runs from the folders named, after waiting for a run without a window
// (running_quib.h); 1 when the window is open or a run did not end in time.
#include "running_quib.h"

#include <shellapi.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    int count = 0;
    wchar_t **arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!arguments)
        return 2;
    std::vector<std::wstring> folders(arguments + 1, arguments + count);
    LocalFree(arguments);
    return quib_running::waitUntilNoneRuns(folders, quib_running::ScheduledRunBoundMs) ? 0 : 1;
}
