#pragma once

// Original names (sbStatusBar and its panels "stat", "COM", "data", as objectNames and keys): the
// status bar is the original program's, so it keeps them (CONTRIBUTING, "Two kinds of names").

#include "core/status_bar.h"

#include <QObject>
#include <QString>
#include <QTimer>

class PlainTextBox;
class QLabel;
class QMainWindow;
class QProgressBar;
class QStatusBar;
class SettingsStore;

// The main window's status bar: the panels "stat", "COM" and "data", and the progress bar of
// the scan and of the whole session, as the session sees them. Built once by the window.
class StatusPanels : public QObject, public IStatusBar
{
    Q_OBJECT
public:
    static inline const QString statKey = QStringLiteral("stat");
    static inline const QString comKey = QStringLiteral("COM");
    static inline const QString dataKey = QStringLiteral("data");

    explicit StatusPanels(const SettingsStore &settings);

    // Makes sbStatusBar the window's status bar; the log's last line names the step under way,
    // and the busy pointer stands over the window and the log.
    QStatusBar *build(QMainWindow *window, PlainTextBox *log);

    void setPanelText(const QString &key, const QString &text) override;
    QString panelText(const QString &key) const override;
    void setScanProgress(int port, int total) override;
    void setProgress(int done, int total) override;
    void setBusy(bool on) override;

    // Today's date in "data", again just after each midnight.
    void showDate();
    // What a screen reader says of "stat" once a session has ended.
    void nameSessionEnd(const QString &said);
    // A new session: its first step is announced again.
    void resetStepAnnouncement() { m_announcedStep = -1; }

signals:
    // A panel was double-clicked: its key.
    void panelDoubleClicked(const QString &key);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLabel *panel(const QString &key) const;
    void showProgress();
    // A screen reader hears the progress bar's name change with each step of a session.
    void announceStep();

    const SettingsStore &m_settings;
    QMainWindow *m_window = nullptr;
    PlainTextBox *m_log = nullptr;
    QLabel *m_statPanel = nullptr;
    QLabel *m_comPanel = nullptr;
    QLabel *m_dataPanel = nullptr;
    QProgressBar *m_scanProgress = nullptr;
    int m_announcedStep = -1;
    int m_sessionDone = 0;
    int m_sessionSteps = 0; // 0: no session reports its steps
    int m_scanPort = -1;
    int m_scanTotal = 0;
    int m_comTipPort = 0; // the port whose device the COM panel's tooltip names; 0: none
    QTimer m_midnight;
};
