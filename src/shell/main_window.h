#pragma once

// Original names (btnDownload_Click, btnChiudi_Click, Form_Load, Timer2): the code does what the
// original program's did, so it keeps them; our own helpers are in Qt style (CONTRIBUTING, "Two
// kinds of names").

#include "core/progress_log.h"
#include "core/status_bar.h"
#include "shell/port_chooser.h"
#include "shell/status_panels.h"
#include "shell/window_banner.h"
#include "widgets/window_position.h"

#include <QList>
#include <QMainWindow>
#include <QPixmap>
#include <QPointer>

#include <functional>

class DebugWindowAccess;
class PlainTextBox;
class QComboBox;
class QLabel;
class QPushButton;
class QStatusBar;
class QVBoxLayout;
class SettingsStore;
struct PanelIdentity;
struct ProgramState;
struct SessionResult;

// The main window "Quib". It serves the progress log of every update through a small adapter,
// the status bar (StatusPanels), the banner (WindowBanner) and the port chooser (PortChooser)
// through their own classes; the session and the serial link are plugged in through the
// callbacks. Tests find its controls by objectName.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    MainWindow(ProgramState &state, PanelIdentity &panel, SettingsStore &settings,
               DebugWindowAccess &debugWindow, QWidget *parent = nullptr);
    ~MainWindow() override;

    // Timer2 and the "stat" panel.
    StatusPanel &statusPanel() { return m_statusPanel; }
    // What "Aggiorna pannello" runs; the button is disabled while it runs.
    void setUpdateRunner(std::function<void()> runner) { m_updateRunner = std::move(runner); }
    // Called last when the window closes (to close the port and end running waits).
    void setCloseHandler(std::function<void()> handler) { m_closeHandler = std::move(handler); }
    // Called instead when the window is asked to close while the runner runs: the window
    // stays until the runner returns, then closes. Asked again, it is called again.
    void setStopHandler(std::function<void()> handler) { m_stopHandler = std::move(handler); }
    bool isUpdateRunning() const { return m_running; }

    // txtStat, sbStatusBar and imgBanner as the session sees them.
    IProgressLog &progressLog() { return m_progressLog; }
    IStatusBar &statusPanels() { return m_statusPanels; }
    IBannerView &bannerView() { return m_bannerView; }
    // The caption of lblMsg: the service's message at the end of a session.
    void setMessageCaption(const QString &text);
    // How the session ended: an incomplete or failed one is told in the message area, in
    // place of the service's message, and announced to screen readers.
    void showSessionEnd(const SessionResult &result);

    // The program's picture (also the window icon); null if it could not be read.
    const QPixmap &logo() const { return m_bannerView.logo(); }

    void ShowPortList();
    // The session found the panel on the current port: the chooser marks it.
    void notePanelFound() { m_portChooser.notePanelFound(); }

    void Form_Load();
    void Form_Activate();
    void Form_Unload();
    void btnDownload_Click();
    void btnChiudi_Click();
    void btnHelp_Click();
    void cmbCOM_Click(int index);
    void imgBanner_Click();
    void lblQuibVersion_MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift);
    void sbStatusBar_PanelDblClick(const QString &key);

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    class ProgressLogAdapter : public IProgressLog
    {
    public:
        explicit ProgressLogAdapter(MainWindow &window) : m_window(window) {}
        QString text() const override;
        void replace(const QString &text) override;
        void append(const QString &text) override;

    private:
        MainWindow &m_window;
    };
    void buildControls();
    void buildButtons(QWidget *central);
    void buildTexts(QWidget *central);
    void buildBanner(QWidget *central);
    void showComPanel();
    void noteWindowOpened(QWidget *window);
    void buildOutcomeArea();
    void hideOutcome();

    ProgramState &m_state;
    PanelIdentity &m_panel; // the port chooser moves its port between sessions
    SettingsStore &m_settings;
    DebugWindowAccess &m_debugWindow;
    WindowPosition m_position;
    ProgressLogAdapter m_progressLog{*this};
    StatusPanels m_statusPanels{m_settings};
    WindowBanner m_bannerView;
    PortChooser m_portChooser{m_panel, m_settings};
    StatusPanel m_statusPanel;
    QPushButton *btnDownload = nullptr;
    QPushButton *btnChiudi = nullptr;
    QPushButton *btnHelp = nullptr;
    PlainTextBox *txtStat = nullptr;
    QLabel *lblMsg = nullptr;
    QLabel *lblQuibVersion = nullptr;
    QComboBox *cmbCOM = nullptr;
    QStatusBar *sbStatusBar = nullptr;
    QLabel *imgBanner = nullptr;
    QVBoxLayout *m_column = nullptr;
    // Made at the first session that ends short: the warning icon costs start-up time.
    QWidget *m_outcomeArea = nullptr;
    QLabel *m_outcomeIcon = nullptr;
    QLabel *m_outcomeText = nullptr;
    QLabel *m_outcomeVerdict = nullptr;
    std::function<void()> m_updateRunner;
    std::function<void()> m_closeHandler;
    std::function<void()> m_stopHandler;
    bool m_running = false;
    bool m_closeWhenDone = false; // a close came while the runner ran
    bool m_bannerDoubleClick = false;
    // Other windows in the order they were opened; closed newest first.
    QList<QPointer<QWidget>> m_openedWindows;
};
