#pragma once

#include "core/quib_context.h"
#include "panel_link/panel_link.h"
#include "session/data_requests.h"
#include "session/discovery.h"
#include "session/update_session.h"

// Everything one update needs, put together once: the serial link, discovery, the data
// requests and the session, over the surroundings that the window or --update provide.
class SessionParts
{
public:
    SessionParts(ProgramState &state, IProgressLog &log, StatusPanel &status, IDebugTexts &dbg,
                 IDialogs &dialogs, SettingsStore &settings, IBannerView &banner)
        : link(dbg, status, dialogs, settings), ctx{state, log, status, dbg, dialogs, settings, link, banner},
          discovery(ctx), requests(ctx), session(ctx, discovery, requests)
    {
    }

    PanelLink link;
    QuibContext ctx;
    Discovery discovery;
    DataRequests requests;
    UpdateSession session;
};
