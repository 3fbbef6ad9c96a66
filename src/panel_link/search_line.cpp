#include "search_line.h"

#include "port_access.h"
#include "reply.h"
#include "reply_form.h"

#include "core/log_categories.h"

#include <QMetaObject>
#include <QPointer>
#include <QThread>

#include <algorithm>
#include <atomic>

// One run of the open probe on a thread of its own. It lives on the event loop's thread and
// says there when the probe came back; a line that stopped waiting simply no longer listens.
class OpenProbeRun : public QObject
{
    Q_OBJECT
public:
    std::atomic<bool> done{false};

    static std::shared_ptr<OpenProbeRun> start(const OpenProbe &probe, const QString &device)
    {
        std::shared_ptr<OpenProbeRun> run(new OpenProbeRun, [](OpenProbeRun *r) { r->deleteLater(); });
        // A QThread, not a detached std::thread: MinGW's winpthreads sometimes started a
        // detached thread with its state already freed (a null or stale pointer, a crash in
        // the search). The thread object deletes itself once the probe came back; one whose
        // probe never returns is left to the end of the process.
        QThread *thread = QThread::create([run, probe, device] {
            probe(device);
            run->done = true;
            QMetaObject::invokeMethod(
                run.get(), [r = run.get()] { emit r->finished(); }, Qt::QueuedConnection);
        });
        QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
        thread->start();
        return run;
    }

signals:
    void finished();
};

SearchLine::SearchLine(SearchLineHost &link, int port) : m_link(link), m_portNumber(port)
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_port, &QSerialPort::readyRead, this, &SearchLine::readArrived);
    connect(&m_port, &QSerialPort::errorOccurred, this, &SearchLine::onPortError);
    m_link.lineAdded(this);
}

SearchLine::~SearchLine()
{
    m_link.lineRemoved(this);
    disconnect(&m_port, nullptr, this, nullptr);
    closePort();
}

void SearchLine::exchange(const QString &command, int timeoutMs, Done done)
{
    Q_ASSERT(m_step == Step::Idle);
    m_command = command;
    m_timeoutMs = std::max(timeoutMs, 0);
    m_waitMs = m_link.waitFor(m_timeoutMs);
    m_done = std::move(done);
    m_reply.clear();
    m_traffic.clear();
    m_step = Step::Opening;
    // Never from inside the caller: every answer comes from the event loop.
    QMetaObject::invokeMethod(this, &SearchLine::begin, Qt::QueuedConnection);
}

void SearchLine::begin()
{
    if (m_step != Step::Opening)
        return; // stopped or cancelled meanwhile
    if (m_link.isCancelled()) {
        deliver({.reply = QString(), .traffic = QString(), .cancelled = true});
        return;
    }
    m_device = m_link.deviceForPort(m_portNumber);
    if (!m_link.openProbe() || m_device.isEmpty()) {
        open();
        return;
    }
    // An earlier exchange's probe that still blocks is waited for again, never doubled.
    if (!m_probe || m_probe->done)
        m_probe = OpenProbeRun::start(m_link.openProbe(), m_device);
    if (m_probe->done) {
        open();
        return;
    }
    connect(m_probe.get(), &OpenProbeRun::finished, this, &SearchLine::probeDone, Qt::UniqueConnection);
    disconnect(&m_timer, nullptr, this, nullptr);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        qCDebug(lcLink).nospace().noquote()
            << "COM" << m_portNumber << " (" << m_device << ") not opened: the system did not open it within "
            << m_link.settlePauseMs() + m_waitMs << " ms";
        deliver({.reply = QStringLiteral("NO_COM"), .traffic = QString(), .cancelled = false});
    });
    // As long as the exchange itself may last: the settle pause and the reply wait.
    m_timer.start(m_link.settlePauseMs() + m_waitMs);
}

void SearchLine::probeDone()
{
    if (m_step != Step::Opening)
        return;
    m_timer.stop();
    open();
}

void SearchLine::open()
{
    if (!m_link.openDevice(m_port, m_portNumber, m_device)) {
        deliver({.reply = QStringLiteral("NO_COM"), .traffic = QString(), .cancelled = false});
        return;
    }
    m_step = Step::Settling;
    disconnect(&m_timer, nullptr, this, nullptr);
    connect(&m_timer, &QTimer::timeout, this, &SearchLine::send);
    m_timer.start(std::max(m_link.settlePauseMs(), 0));
}

void SearchLine::send()
{
    m_step = Step::Waiting;
    if (m_port.isOpen()) {
        noteIfLate(m_port.readAll());
        dropStaleInput(m_port);
        writeFramed(m_port, m_portNumber, m_command.toLatin1());
        m_link.lineWrote(m_portNumber);
    } else {
        qCDebug(lcLink).nospace() << "COM" << m_portNumber
                                  << " not sent, the port is closed: " << m_command.toLatin1();
    }
    m_traffic = commandTrafficLine(m_portNumber, m_command);
    disconnect(&m_timer, nullptr, this, nullptr);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (m_port.isOpen())
            m_reply += m_port.readAll().left(MaxReply - m_reply.size());
        finish(ReplyEnd::TimedOut);
    });
    m_clock.start();
    m_timer.start(m_waitMs);
}

void SearchLine::readArrived()
{
    if (m_step != Step::Waiting) {
        // Nothing before the command counts; but a reply there answered an earlier one late.
        noteIfLate(m_port.isOpen() ? m_port.readAll() : QByteArray());
        return;
    }
    m_reply += m_port.readAll().left(MaxReply - m_reply.size());
    if (holdsReplyEnd(m_reply))
        finish(ReplyEnd::Answered);
}

void SearchLine::onPortError(QSerialPort::SerialPortError error)
{
    if (!meansDeviceLost(error))
        return;
    if (!m_port.isOpen())
        return;
    if (m_step == Step::Waiting)
        m_reply += m_port.readAll().left(MaxReply - m_reply.size());
    qCDebug(lcLink).nospace().noquote()
        << "COM" << m_portNumber << " (" << m_device << ") lost: error " << int(error);
    closePort();
    // The exchange ends as a time-out would; nothing is sent to a vanished device.
    if (m_step == Step::Waiting)
        finish(ReplyEnd::TimedOut);
}

void SearchLine::noteIfLate(const QByteArray &stale)
{
    if (holdsReplyEnd(stale))
        m_link.lineOutOfStep(m_portNumber, "a reply came before its trial's command", stale);
}

void SearchLine::finish(ReplyEnd end)
{
    if (end == ReplyEnd::Answered && IsReplyOfAnotherCommand(m_command, m_reply))
        m_link.lineOutOfStep(m_portNumber, "the reply is of another command's form", m_reply);
    logReplyEnd(m_portNumber, end, m_clock.isValid() ? m_clock.elapsed() : 0, m_waitMs, m_reply);
    const QString shown = end == ReplyEnd::Answered ? QString::fromLatin1(m_reply) : timeoutText(m_timeoutMs);
    m_traffic += replyTrafficLine(m_portNumber, shown);
    deliver({.reply = QString::fromLatin1(m_reply),
             .traffic = m_traffic,
             .cancelled = end == ReplyEnd::Cancelled});
}

void SearchLine::deliver(SearchReply reply)
{
    m_timer.stop();
    disconnect(&m_timer, nullptr, this, nullptr);
    closePort();
    m_clock.invalidate();
    m_step = Step::Idle;
    const Done done = std::move(m_done);
    m_done = nullptr;
    if (done)
        done(reply);
}

QString SearchLine::stop()
{
    if (m_step == Step::Idle)
        return QString();
    QString traffic;
    if (m_step == Step::Waiting) {
        logReplyEnd(m_portNumber, ReplyEnd::Stopped, m_clock.elapsed(), m_waitMs, m_reply);
        traffic = m_traffic + replyTrafficLine(m_portNumber, stoppedText());
    } else if (m_step == Step::Cancelling) {
        traffic = m_traffic;
    }
    m_done = nullptr;
    deliver({});
    return traffic;
}

void SearchLine::cancel()
{
    if (m_step == Step::Idle || m_step == Step::Cancelling)
        return;
    if (m_step == Step::Waiting) {
        logReplyEnd(m_portNumber, ReplyEnd::Cancelled, m_clock.elapsed(), m_waitMs, m_reply);
        m_traffic += replyTrafficLine(m_portNumber, timeoutText(m_timeoutMs));
    } else {
        m_traffic.clear();
    }
    m_timer.stop();
    disconnect(&m_timer, nullptr, this, nullptr);
    closePort(); // nothing more goes out, at once
    m_step = Step::Cancelling;
    // Delivered from the event loop, not from inside the canceller.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_step == Step::Cancelling)
                deliver({.reply = QString::fromLatin1(m_reply), .traffic = m_traffic, .cancelled = true});
        },
        Qt::QueuedConnection);
}

void SearchLine::closePort()
{
    if (!m_port.isOpen())
        return;
    m_port.close();
    m_port.clearError();
    qCDebug(lcLink).nospace() << "COM" << m_portNumber << " closed";
}

#include "search_line.moc"
