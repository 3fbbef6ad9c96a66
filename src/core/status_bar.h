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

private:
    QTimer Timer2;
    IStatusBar &m_bar;
    QString m_held;
};
