#pragma once

// Original names (btnDownload_Click, btnChiudi_Click, Form_Load, Timer2): the code does what the
// original program's did, so it keeps them; our own helpers are in Qt style (CONTRIBUTING, "Two
// kinds of names").

#include "core/banner_view.h"
#include "core/progress_log.h"
#include "core/status_bar.h"
#include "widgets/window_position.h"

#include <QList>
#include <QMainWindow>
#include <QPixmap>
#include <QPointer>
#include <QTimer>

#include <functional>

class DebugWindowAccess;
class PlainTextBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QImage;
class QStatusBar;
class QVBoxLayout;
class SettingsStore;
struct PanelIdentity;
struct ProgramState;
struct SessionResult;

// A banner picture for a place of box (in layout units) on a screen of the given pixel
// ratio: fitted into the box when larger, in the screen's own pixels.
QPixmap bannerPixmap(const QImage &image, QSize box, qreal ratio);

// The main window "Quib". It serves the progress log, the status bar and the banner of every
// update through three small adapters; the session and the serial link are plugged in
// through the two callbacks. Its controls are its own: tests find them by objectName.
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
    const QPixmap &logo() const { return m_logo; }

    void ShowPortList();
    // The session found the panel on the current port: the chooser marks it.
    void notePanelFound();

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
    class StatusBarAdapter : public IStatusBar
    {
    public:
        explicit StatusBarAdapter(MainWindow &window) : m_window(window) {}
        void setPanelText(const QString &key, const QString &text) override;
        QString panelText(const QString &key) const override;
        void setScanProgress(int port, int total) override;
        void setProgress(int done, int total) override;
        void setBusy(bool on) override;

    private:
        MainWindow &m_window;
    };
    class BannerAdapter : public IBannerView
    {
    public:
        explicit BannerAdapter(MainWindow &window) : m_window(window) {}
        bool loadBannerPicture(const QString &path) override;
        void showBanner() override;
        void setLinkCursor(bool on) override;

    private:
        MainWindow &m_window;
    };

    void setPanelText(const QString &key, const QString &text);
    bool loadBannerPicture(const QString &path);
    void buildControls();
    void buildButtons(QWidget *central);
    void buildTexts(QWidget *central);
    void buildBanner(QWidget *central);
    void buildStatusBar();
    QLabel *panel(const QString &key) const;
    void showComPanel();
    void showPortInChooser();
    void showDate();
    void noteWindowOpened(QWidget *window);
    void describePortsInChooser();
    void buildOutcomeArea();
    void hideOutcome();
    // A screen reader hears the progress bar's name change with each step of a session.
    void announceStep();

    ProgramState &m_state;
    PanelIdentity &m_panel; // the port chooser moves its port between sessions
    SettingsStore &m_settings;
    DebugWindowAccess &m_debugWindow;
    WindowPosition m_position;
    ProgressLogAdapter m_progressLog{*this};
    StatusBarAdapter m_statusPanels{*this};
    BannerAdapter m_bannerView{*this};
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
    QLabel *m_statPanel = nullptr;
    QLabel *m_comPanel = nullptr;
    QLabel *m_dataPanel = nullptr;
    QProgressBar *m_scanProgress = nullptr;
    QVBoxLayout *m_column = nullptr;
    // Made at the first session that ends short: the warning icon costs start-up time.
    QWidget *m_outcomeArea = nullptr;
    QLabel *m_outcomeIcon = nullptr;
    QLabel *m_outcomeText = nullptr;
    QLabel *m_outcomeVerdict = nullptr;
    int m_announcedStep = -1;
    void showProgress();
    int m_sessionDone = 0;
    int m_sessionSteps = 0; // 0: no session reports its steps
    int m_scanPort = -1;
    int m_scanTotal = 0;
    QPixmap m_logo;
    QPixmap m_banner;
    int m_panelFoundPort = 0; // where the panel was last found; 0: not known
    int m_comTipPort = 0;     // the port whose device the COM panel's tooltip names; 0: none
    QTimer m_midnight;
    std::function<void()> m_updateRunner;
    std::function<void()> m_closeHandler;
    std::function<void()> m_stopHandler;
    bool m_running = false;
    bool m_closeWhenDone = false; // a close came while the runner ran
    bool m_bannerDoubleClick = false;
    // Other windows in the order they were opened; closed newest first.
    QList<QPointer<QWidget>> m_openedWindows;
};
