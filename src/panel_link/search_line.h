#pragma once

#include "core/panel_link_api.h"
#include "exchange_parts.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QSerialPort>
#include <QString>
#include <QTimer>

#include <memory>

class PanelLink;
class OpenProbeRun;

// One port of a search, with a QSerialPort of its own: every exchange opens it, lets the
// line settle, sends one command, waits for the reply and closes it, all on the event loop,
// so the other lines of the search run meanwhile. The link's waits, cancel, diagnostics and
// access problems apply to it as to the link's own port.
class SearchLine : public QObject, public ISearchLine
{
    Q_OBJECT
public:
    SearchLine(PanelLink &link, int port);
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
    void onPortError(QSerialPort::SerialPortError error);
    void finish(ReplyEnd end);
    void deliver(SearchReply reply);
    void closePort();

    PanelLink &m_link;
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
