#include "shell/quib_app.h"

#include "core/version.h"
#include "session/session_parts.h"
#include "session/update_record.h"
#include "shell/main_window.h"
#include "shell/start_up.h"
#include "shell/windows_session_end.h"

#include <QApplication>
#include <QIcon>
#include <QLabel>

QuibApp::QuibApp() : m_debugWindow(m_state, m_panel, m_settings) {}

QuibApp::~QuibApp()
{
    m_session.reset(); // it reports into the main window, so it goes first
}

void QuibApp::StartUp()
{
    // A Wayland desktop matches the windows to the desktop file, and its icon, by this name.
    QGuiApplication::setDesktopFileName(quibAppId());
    loadProgramState(m_state);
    m_panel = rememberedPanel(m_settings);
    m_mainWindow = std::make_unique<MainWindow>(m_state, m_panel, m_settings, m_debugWindow);
    MainWindow &window = *m_mainWindow;
    m_dialogs.setParentWindow(&window);
    if (!window.logo().isNull())
        QApplication::setWindowIcon(QIcon(window.logo()));
    m_session = std::make_unique<SessionParts>(m_state, window.progressLog(), window.statusPanel(),
                                               m_debugWindow, m_dialogs, m_settings, window.bannerView());
    if (!m_settings.problem().isEmpty())
        window.progressLog().append(m_settings.problemLine() + QStringLiteral("\r\n"));
    // Nobody watched the last unattended run: if it failed, the window says so first.
    // Told once: the next opening of the window does not tell it again, a later failed run does.
    const UpdateRecord last = readUpdateRecord(m_settings);
    if (const QString line = scheduledFailureLine(last); !line.isEmpty()) {
        window.progressLog().append(line);
        noteScheduledFailureTold(m_settings, last);
    }
    m_session->session.setMessageLabel([&window](const QString &text) { window.setMessageCaption(text); });
    window.setUpdateRunner([this, &window] {
        const SessionResult result = m_session->session.RunUpdateSession(m_panel);
        m_panel = result.panel;
        if (result.panelFound)
            window.notePanelFound();
        window.showSessionEnd(result);
    });
    // Closing in the middle of a session lets the data set going out finish; closing again
    // ends the waits at once. The window closes when the session has returned.
    window.setStopHandler([this] { m_session->session.requestStop(); });
    // Nothing more goes out once the window is gone; the port closes last.
    window.setCloseHandler([this] {
        m_session->session.cancel();
        m_session->link.ClosePort();
    });
    // A signal closes the program as the window's close box does.
    QObject::connect(&m_signals, &SignalWatcher::terminationRequested, &window, &QWidget::close);
    // So does the end of the user's Windows session while an update runs, which it holds meanwhile.
    holdSessionEndWhileUpdating(
        window, [this] { return m_session && m_session->session.isRunning(); },
        [&window] { window.close(); });
    window.show();
}
