#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>

// The status bar with its panels keyed "stat", "COM" and "data".
class IStatusBar
{
public:
    virtual ~IStatusBar() = default;
    virtual void setPanelText(const QString &key, const QString &text) = 0;
    virtual QString panelText(const QString &key) const = 0;
    // Scan progress: port n of total; n < 0 hides the indicator.
    virtual void setScanProgress(int port, int total)
    {
        Q_UNUSED(port)
        Q_UNUSED(total)
    }
    // The whole session's progress: done of total steps; total <= 0 hides it.
    virtual void setProgress(int done, int total)
    {
        Q_UNUSED(done)
        Q_UNUSED(total)
    }
    // Work is going on (a busy pointer over the window, which stays usable).
    virtual void setBusy(bool on) { Q_UNUSED(on) }
};

class MemoryStatusBar : public IStatusBar
{
public:
    void setPanelText(const QString &key, const QString &text) override { m_text[key] = text; }
    QString panelText(const QString &key) const override { return m_text.value(key); }

private:
    QHash<QString, QString> m_text;
};

// The "stat" panel with Timer2, which empties it 3 s after each message.
class StatusPanel : public QObject
{
    Q_OBJECT
public:
    explicit StatusPanel(IStatusBar &bar, QObject *parent = nullptr) : QObject(parent), m_bar(bar)
    {
        Timer2.setObjectName(QStringLiteral("Timer2"));
        Timer2.setInterval(3000);
        Timer2.setTimerType(Qt::PreciseTimer);
        connect(&Timer2, &QTimer::timeout, this, &StatusPanel::Timer2_Timer);
    }

    IStatusBar &bar() { return m_bar; }

    // Puts the text in "stat" and starts Timer2.
    void showMessage(const QString &text)
    {
        m_bar.setPanelText(QStringLiteral("stat"), text);
        startTimer2();
    }

    // "stat" is emptied 3 s from now.
    void startTimer2() { Timer2.start(); }

    // A text that stays in "stat" (the verdict of the last session): Timer2 brings it back
    // instead of emptying the panel, until it is let go.
    void holdMessage(const QString &text)
    {
        m_held = text;
        Timer2.stop();
        m_bar.setPanelText(QStringLiteral("stat"), text);
    }
    void releaseMessage() { m_held.clear(); }

    void Timer2_Timer()
    {
        m_bar.setPanelText(QStringLiteral("stat"), m_held);
        Timer2.stop();
    }

    const QTimer &timer2() const { return Timer2; }

    // A session's steps: the search, each request, each data set's commands. Until the panel
    // is found the number of steps is only known at most.
    void beginProgress(int steps)
    {
        m_done = 0;
        m_steps = steps;
        m_bar.setBusy(true);
        m_bar.setProgress(0, m_steps);
    }
    void setProgressSteps(int steps)
    {
        m_steps = qMax(steps, m_done);
        m_bar.setProgress(m_done, m_steps);
    }
    void stepDone()
    {
        if (m_steps <= 0)
            return;
        m_done = qMin(m_done + 1, m_steps);
        m_bar.setProgress(m_done, m_steps);
    }
    void endProgress()
    {
        m_steps = 0;
        m_bar.setProgress(-1, 0);
        m_bar.setBusy(false);
    }

private:
    QTimer Timer2;
    IStatusBar &m_bar;
    QString m_held;
    int m_done = 0;
    int m_steps = 0;
};
