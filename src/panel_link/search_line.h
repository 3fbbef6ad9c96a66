#pragma once

#include "core/panel_link_api.h"
#include "exchange_parts.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QSerialPort>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

class OpenProbeRun;
class SearchLine;

// Asked on a thread of its own before a search line opens a device: whether the system
// opens it at all.
using OpenProbe = std::function<bool(const QString &device)>;

// What a search line takes from the link that made it.
class SearchLineHost
{
public:
    virtual ~SearchLineHost() = default;
    virtual QString deviceForPort(int port) const = 0;
    virtual int settlePauseMs() const = 0;
    virtual int waitFor(int timeoutMs) const = 0; // the wait for a named time-out
    virtual bool isCancelled() const = 0;
    // Names, sets up and opens the port; a failure is diagnosed and noted.
    virtual bool openDevice(QSerialPort &port, int portNumber, const QString &device) = 0;
    virtual const OpenProbe &openProbe() const = 0;
    // A reply on this port came after its trial's wait, or is of another command's form: the
    // panel answers late, and no trial's reply can be trusted to be its own.
    virtual void lineOutOfStep(int port, const char *why, const QByteArray &bytes) = 0;
    // A trial's command went out on this port: how late a reply comes is counted from here.
    virtual void lineWrote(int port) = 0;
    virtual void lineAdded(SearchLine *line) = 0;
    virtual void lineRemoved(SearchLine *line) = 0;
};

// One port of a search, with a QSerialPort of its own: every exchange opens it, lets the
// line settle, sends one command, waits for the reply and closes it, all on the event loop,
// so the other lines of the search run meanwhile. The link's waits, cancel, diagnostics and
// access problems apply to it as to the link's own port.
class SearchLine : public QObject, public ISearchLine
{
    Q_OBJECT
public:
    SearchLine(SearchLineHost &host, int port);
    ~SearchLine() override;

    void exchange(const QString &command, int timeoutMs, Done done) override;
    QString stop() override;

    // The program is closing: nothing more goes out; a running exchange ends as cut off.
    void cancel();

private:
    enum class Step {
        Idle,
        Opening, // waiting for the open probe
        Settling,
        Waiting,    // the command is out
        Cancelling, // cut off; the answer saying so is on its way
    };

    void begin();
    void probeDone();
    void open();
    void send();
    void readArrived();
    void noteIfLate(const QByteArray &stale);
    void onPortError(QSerialPort::SerialPortError error);
    void finish(ReplyEnd end);
    void deliver(SearchReply reply);
    void closePort();

    SearchLineHost &m_link;
    const int m_portNumber;
    QString m_device;
    QSerialPort m_port;
    QTimer m_timer; // the open probe's bound, the settle pause, then the reply wait
    QElapsedTimer m_clock;
    std::shared_ptr<OpenProbeRun> m_probe; // may outlive an exchange while its open blocks

    Step m_step = Step::Idle;
    QString m_command;
    int m_timeoutMs = 0;
    int m_waitMs = 0;
    Done m_done;
    QByteArray m_reply;
    QString m_traffic;
};
