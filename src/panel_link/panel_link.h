#pragma once

// Original names (OpenPort, ClosePort, Transact, TransactOnce, Timer1): the code does what the
// original program's did, so it keeps them; our own helpers are in Qt style (CONTRIBUTING, "Two
// kinds of names").

#include "core/panel_link_api.h"
#include "search_line.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QSerialPort>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>

class IDebugTexts;
class IDialogs;
class QEventLoop;
class SettingsStore;
class StatusPanel;

// The one serial port of the program: open/close, one framed command/reply exchange with a
// time-out, the traffic log (rtfCOM) and the line events.
class PanelLink : public QObject, public IPanelLink, private SearchLineHost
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
    static constexpr qsizetype MaxReply = ::MaxReply;

    PanelLink(IDebugTexts &dbg, StatusPanel &status, IDialogs &dialogs, SettingsStore &settings,
              QObject *parent = nullptr);
    ~PanelLink() override;

    void setPort(int port) override { m_selectedPort = port; }
    bool OpenPort() override;
    bool ClosePort() override;
    QString Transact(const QString &command, int timeoutMs) override;
    QString TransactOnce(const QString &command, int timeoutMs) override;

    std::unique_ptr<ISearchLine> searchLine(int port) override;

    std::optional<PortAccessProblem> accessProblem() const override { return m_accessProblem; }
    QList<PortAccessProblem> accessProblems() const override { return m_accessProblems; }
    void clearAccessProblem() override
    {
        m_accessProblem.reset();
        m_accessProblems.clear();
    }

    // Asked on a thread of its own before a search line opens a device: whether the system
    // opens it at all. The line waits for the answer on the event loop, as long as one
    // exchange may last, so a device whose opening blocks (a Windows virtual port that hangs
    // in CreateFile) holds only its own line. Windows has one by default; a test sets its own.
    void setOpenProbe(OpenProbe probe) { m_openProbe = std::move(probe); }
    static OpenProbe platformOpenProbe();

    void cancelAll() override;
    void resetCancel() override { m_cancelled = false; }
    bool isCancelled() const override { return m_cancelled; }

    bool outOfStep() const override { return m_outOfStep; }
    int resync() override;
    void resetLateness() override;
    bool waitsLonger() const override { return m_extraWaitMs > 0; }
    void checkQuiet() override;
    // How long the line must stay quiet after the last command (or late reply) before a
    // slow panel's next command goes out; and the most a resync() waits for it.
    static constexpr int QuietMs = LateAllowanceMs;
    static constexpr int MaxDrainMs = 3 * QuietMs;

    // The line-event table: text in "stat"; errors also beep and ask OK/Cancel.
    void OnPortEvent(int code);
    void Timer1_Timer();

    // The device that port n opens (the "Ports" settings, else the system's ports).
    QString deviceForPort(int port) const override;
    bool isPortOpen() const { return m_port.isOpen(); }

    // The one-shot time-out of the running exchange; its tick disables it.
    const QTimer &timer1() const { return Timer1; }

private:
    QTimer Timer1;
    // What our own wake-ups return from the wait; QCoreApplication::quit() returns 0.
    static constexpr int Woken = 1;

    // What was waiting, read and dropped.
    QByteArray dropWaitingInput();
    void markOutOfStep(const char *why, const QByteArray &bytes, int port = -1);
    void lineOutOfStep(int port, const char *why, const QByteArray &bytes) override
    {
        markOutOfStep(why, bytes, port);
    }
    void lineWrote(int port) override;
    // Listens on the last command's port until the line is quiet: the longest lateness a
    // reply showed (ms after the last command; 0 when none came).
    int drain();
    bool openDevice(QSerialPort &port, int portNumber, const QString &device) override;
    void noteAccessProblem(const PortAccessProblem &problem);
    int waitFor(int timeoutMs) const override;
    int settlePauseMs() const override { return m_waits.settlePauseMs; }
    const OpenProbe &openProbe() const override { return m_openProbe; }
    void lineAdded(SearchLine *line) override { m_lines.append(line); }
    void lineRemoved(SearchLine *line) override { m_lines.removeOne(line); }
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
    QList<PortAccessProblem> m_accessProblems;
    OpenProbe m_openProbe = platformOpenProbe();
    QList<SearchLine *> m_lines; // the search lines alive, which a cancel ends too

    QTimer m_pinoutPoll;
    QSerialPort::PinoutSignals m_pinout;

    QEventLoop *m_wait = nullptr; // the running transaction's wait
    QByteArray m_salvaged;        // bytes saved from a port that vanished mid-reply
    bool m_busy = false;
    bool m_cancelled = false;
    bool m_lossReported = false;

    bool m_outOfStep = false;
    int m_extraWaitMs = 0;       // added to every wait once the line showed itself late
    QElapsedTimer m_clock;       // the times below are its milliseconds
    qint64 m_lastWriteMs = -1;   // when the last command went out
    qint64 m_lastArrivalMs = -1; // when bytes last arrived after it
};
