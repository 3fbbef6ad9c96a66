#pragma once

// Everything around one part of the program in a test, in memory, with recorders for what
// the status bar, the boxes, the debug window and the banner were told. The serial link,
// the discovery, the requests and the updaters are built on it by each test.

#include "content/updaters.h"
#include "core/banner_view.h"
#include "core/debug_texts.h"
#include "core/identification_commands.h"
#include "core/panel_identity.h"
#include "core/panel_link_api.h"
#include "core/program_state.h"
#include "core/progress_log.h"
#include "core/quib_context.h"
#include "core/settings_store.h"
#include "core/status_bar.h"
#include "recording_dialogs.h"
#include "recording_status_bar.h"
#include "test_settings.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

// Records which reply fields were read: with the simulator on, that is what was asked.
class RecordingDebugTexts : public MemoryDebugTexts
{
public:
    QString text(DebugBox box) override
    {
        for (const IdentificationCommand &row : identificationCommands())
            if (row.replyBox == box)
                asked << row.command;
        return MemoryDebugTexts::text(box);
    }

    QStringList asked;
};

// A banner view that loads pictures like the window would, and notes what happened.
class RecordingBannerView : public IBannerView
{
public:
    bool loadBannerPicture(const QString &path) override
    {
        loadedPaths << path;
        QImage image;
        if (!image.load(path))
            return false;
        picture = image;
        return true;
    }
    void showBanner() override { ++shown; }
    void setLinkCursor(bool on) override { cursor << on; }

    QStringList loadedPaths;
    QImage picture;
    int shown = 0;
    QList<bool> cursor;
};

// How a TestSeams starts.
struct TestSeamsStart
{
    bool clearSettings = false; // from no stored settings at all
    bool samplePanel = false;   // letter "L", number 0588000204 (kind "05"), firmware 2016000001
};

struct TestSeams
{
    explicit TestSeams(TestSeamsStart start = {})
    {
        if (start.clearSettings) {
            settings.raw().clear();
            settings.state().raw().clear();
        }
        state.gstrVersion = ProgramState::versionText();
        if (start.samplePanel) {
            panel.addressLetter = QStringLiteral("L");
            panel.panelNumber = QStringLiteral("0588000204");
            panel.supeVersion = QStringLiteral("2016000001");
        }
    }

    // What the session parts get, and what an updater gets, with this link.
    QuibContext context(IPanelLink &link)
    {
        return {state, log, status, dbg, dialogs, settings, link, banner};
    }
    UpdaterContext updaterContext(IPanelLink &link)
    {
        return {panel, state.debugFlags(), log, dialogs, dbg, link};
    }

    ProgramState state;
    PanelIdentity panel; // where a discovery or a session starts
    MemoryProgressLog log;
    RecordingStatusBar bar;
    StatusPanel status{bar};
    RecordingDebugTexts dbg;
    RecordingDialogs dialogs;
    SettingsStore settings;
    RecordingBannerView banner;
};
