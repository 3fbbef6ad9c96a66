#pragma once

// What an updater needs around it in a test, with the panel of the sample data: letter "L",
// number 0588000204 (kind "05"), Superenalotto firmware 2016000001.
#include "content/updaters.h"
#include "core/banner_view.h"
#include "core/debug_texts.h"
#include "core/dialogs.h"
#include "core/panel_link_api.h"
#include "core/program_state.h"
#include "core/progress_log.h"
#include "core/quib_context.h"
#include "core/settings_store.h"
#include "core/status_bar.h"
#include "recording_dialogs.h"

#include "test_settings.h"

struct ContextParts
{
    ProgramState state;
    MemoryProgressLog log;
    MemoryStatusBar bar;
    StatusPanel status{bar};
    MemoryDebugTexts dbg;
    RecordingDialogs dialogs;
    SettingsStore settings;
    NullBannerView banner;

    ContextParts()
    {
        state.gstrAddrPanel = QStringLiteral("L");
        state.gstrPanelNumber = QStringLiteral("0588000204");
        state.gstrSupeVersion = QStringLiteral("2016000001");
    }
    UpdaterContext contextWith(IPanelLink &link) { return {state, log, dialogs, dbg, link}; }
};
