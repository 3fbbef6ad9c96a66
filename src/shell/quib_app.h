#pragma once

#include "core/panel_identity.h"
#include "core/program_state.h"
#include "core/settings_store.h"
#include "debug/debug_window_access.h"
#include "shell/gui_dialogs.h"
#include "shell/signal_watcher.h"

#include <memory>

class MainWindow;
class SessionParts;

// The composition root of the windowed program: owns the program-wide state, the panel as
// the last session left it, the settings, the dialogs, the debug window's accessor and the
// main window. Needs a QApplication.
class QuibApp
{
public:
    QuibApp();
    ~QuibApp();

    // Version, settings, flags, data folder and banner path; then the main window, shown.
    void StartUp();

    ProgramState &state() { return m_state; }
    // The panel the next session starts from; the port chooser moves its port.
    PanelIdentity &panel() { return m_panel; }
    SettingsStore &settings() { return m_settings; }
    DebugWindowAccess &debugWindow() { return m_debugWindow; }
    IDebugTexts &debugTexts() { return m_debugWindow; }
    // Valid after StartUp().
    MainWindow &mainWindow() { return *m_mainWindow; }
    SessionParts &session() { return *m_session; }

private:
    ProgramState m_state;
    PanelIdentity m_panel;
    SettingsStore m_settings;
    GuiDialogs m_dialogs;
    DebugWindowAccess m_debugWindow;
    std::unique_ptr<MainWindow> m_mainWindow;
    std::unique_ptr<SessionParts> m_session; // after the window: it reports into it
    SignalWatcher m_signals;
};
