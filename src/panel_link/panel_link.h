#pragma once

// Original names (OpenPort, ClosePort, Transact, TransactOnce, Timer1): this code does what the original program's did, so it keeps them;
// our own helpers are in Qt style (CONTRIBUTING, "Two kinds of names").

#include "core/panel_link_api.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QSerialPort>
#include <QString>
#include <QTimer>

#include <optional>

class IDebugTexts;
class IDialogs;
class QEventLoop;
class SettingsStore;
class StatusPanel;

// The one serial port of the program: open/close, one framed command/reply exchange with a
// time-out, the traffic log (rtfCOM) and the line events.
class PanelLink : public QObject, public IPanelLink
{
    Q_OBJECT
public:
    static constexpr int SettlePauseMs = 250;

    // How long the link really waits. The program keeps the named waits; a test shortens them
    // in-process, so that silent panels cost it little. The traffic log still names the
    // time-out the command was sent with.
    struct Waits
    {
        QHash<int, int> timeoutMs; // time-out as named -> the wait; one not listed waits as named
        int settlePauseMs = SettlePauseMs;
    };
    void setWaits(const Waits &waits) { m_waits = waits; }
    const Waits &waits() const { return m_waits; }
    static constexpr int PinoutPollMs = 200;
    static constexpr int SystemPortsMaxAgeMs = 1000;
    // A reply is kept up to this size; a device that floods the line cannot eat memory.
    static constexpr qsizetype MaxReply = 64 * 1024;

    PanelLink(IDebugTexts &dbg, StatusPanel &status, IDialogs &dialogs, SettingsStore &settings,
              QObject *parent = nullptr);
    ~PanelLink() override;

    void setPort(int port) override { m_selectedPort = port; }
    bool OpenPort() override;
    bool ClosePort() override;
    QString Transact(const QString &command, int timeoutMs) override;
    QString TransactOnce(const QString &command, int timeoutMs) override;

    std::optional<PortAccessProblem> accessProblem() const override { return m_accessProblem; }
    void clearAccessProblem() override { m_accessProblem.reset(); }

    void cancelAll() override;
    void resetCancel() override { m_cancelled = false; }
    bool isCancelled() const override { return m_cancelled; }

    // The line-event table: text in "stat"; errors also beep and ask OK/Cancel.
    void OnPortEvent(int code);
    void Timer1_Timer();

    // The device that port n opens (the "Ports" settings, else the system's ports).
    QString deviceForPort(int port) const;
    bool isPortOpen() const { return m_port.isOpen(); }

    // The one-shot time-out of the running exchange; its tick disables it.
    const QTimer &timer1() const { return Timer1; }

private:
    QTimer Timer1;
    // What our own wake-ups return from the wait; QCoreApplication::quit() returns 0.
    static constexpr int Woken = 1;

    void dropWaitingInput();
    void onPortError(QSerialPort::SerialPortError error);
    void startPinoutWatch();
    void pollPinout();

    IDebugTexts &m_dbg;
    StatusPanel &m_status;
    IDialogs &m_dialogs;
    SettingsStore &m_settings;
    Waits m_waits;

    QSerialPort m_port;
    int m_selectedPort = 5; // where the next OpenPort goes, as discovery last set it
    int m_portNumber = -1;  // the number the port was last set to
    QString m_device;
    // A scan opens port after port: the system's port list is read at most once a second.
    mutable QStringList m_systemPorts;
    mutable QElapsedTimer m_systemPortsRead;
    std::optional<PortAccessProblem> m_accessProblem;

    QTimer m_pinoutPoll;
    QSerialPort::PinoutSignals m_pinout;

    QEventLoop *m_wait = nullptr; // the running transaction's wait
    QByteArray m_salvaged;        // bytes saved from a port that vanished mid-reply
    bool m_busy = false;
    bool m_cancelled = false;
    bool m_lossReported = false;
};
