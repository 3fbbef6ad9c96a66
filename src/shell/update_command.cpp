#include "shell/update_command.h"

#include "platform/banner_view.h"
#include "platform/debug_texts.h"
#include "platform/program_state.h"
#include "platform/settings_store.h"
#include "platform/status_bar.h"
#include "session/console_io.h"
#include "session/session_parts.h"
#include "shell/start_up.h"

int runUpdateCommand()
{
    ProgramState state;
    SettingsStore settings;
    loadProgramState(state, settings);

    ConsoleProgressLog log;
    ConsoleDialogs dialogs;
    MemoryStatusBar bar;
    StatusPanel status(bar);
    MemoryDebugTexts dbg;
    NullBannerView banner;
    SessionParts parts(state, log, status, dbg, dialogs, settings, banner);

    const UpdateSession::Result result = parts.session.RunUpdateSession();

    // As closing the main window would: the next run's quick check starts where the panel was.
    parts.link.ClosePort();
    settings.setValue(SettingsKeys::COMport, QString::number(state.gbytComPort));
    settings.sync();
    return result.ok() ? 0 : 1;
}
