#pragma once

// The seams of one session for the discovery and data-request tests, with recorders for
// what the status bar, the debug window and the banner were told.

#include "core/banner_view.h"
#include "core/debug_texts.h"
#include "core/dialogs.h"
#include "core/program_state.h"
#include "core/progress_log.h"
#include "core/quib_context.h"
#include "core/settings_store.h"
#include "core/status_bar.h"
#include "recording_dialogs.h"
#include "recording_status_bar.h"
#include "test_settings.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QStringList>
#include <QTemporaryDir>

// Records which reply fields were read: with the simulator on, that is what was asked.
class RecordingDebugTexts : public MemoryDebugTexts
{
public:
    QString text(DebugBox box) override
    {
        for (const char *command : {"SLPE", "SLRPRE", "SJPE", "SPE", "SRPRE", "SLVE", "SJVE"}) {
            DebugBox replyBox;
            if (DebugDefaults::replyBoxFor(QString::fromLatin1(command), &replyBox) && replyBox == box)
                asked << QString::fromLatin1(command);
        }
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

struct SessionSeams
{
    SessionSeams()
    {
        settings.raw().clear();
        state.gstrVersion = ProgramState::versionText();
    }

    ProgramState state;
    MemoryProgressLog log;
    RecordingStatusBar bar;
    StatusPanel status{bar};
    RecordingDebugTexts dbg;
    RecordingDialogs dialogs;
    SettingsStore settings;
    RecordingBannerView banner;
};
