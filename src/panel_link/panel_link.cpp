#include "panel_link.h"

#include "exchange_parts.h"
#include "port_access.h"
#include "port_events.h"
#include "port_mapping.h"
#include "protocol/panel_commands.h"
#include "reply.h"
#include "reply_form.h"

#include "core/debug_texts.h"
#include "core/dialogs.h"
#include "core/log_categories.h"
#include "core/settings_store.h"
#include "core/status_bar.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QScopedValueRollback>
#include <QThread>

#include <algorithm>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <unistd.h>
#endif

PanelLink::PanelLink(IDebugTexts &dbg, StatusPanel &status, IDialogs &dialogs, SettingsStore &settings,
                     QObject *parent)
    : QObject(parent), m_dbg(dbg), m_status(status), m_dialogs(dialogs), m_settings(settings)
{
    Timer1.setObjectName(QStringLiteral("Timer1"));
    Timer1.setInterval(2000);
    Timer1.setTimerType(Qt::PreciseTimer);
    connect(&Timer1, &QTimer::timeout, this, &PanelLink::Timer1_Timer);

    // Permanent, so a vanished device is closed at once instead of Qt reporting it forever.
    connect(&m_port, &QSerialPort::errorOccurred, this, &PanelLink::onPortError);

    m_pinoutPoll.setInterval(PinoutPollMs);
    connect(&m_pinoutPoll, &QTimer::timeout, this, &PanelLink::pollPinout);
    m_clock.start();
}

PanelLink::~PanelLink()
{
    disconnect(&m_port, nullptr, this, nullptr);
    m_port.close();
}

QString PanelLink::deviceForPort(int port) const
{
    const bool listNeeded = m_settings.portOverride(port).isEmpty();
    if (listNeeded && (!m_systemPortsRead.isValid() || m_systemPortsRead.hasExpired(SystemPortsMaxAgeMs))) {
        m_systemPorts = systemSerialPortNames();
        m_systemPortsRead.start();
    }
    return devicePathForPort(port, m_settings, m_systemPorts);
}

bool PanelLink::OpenPort()
{
    if (m_busy)
        return false; // a handler inside a running exchange must not take the port from it
    if (m_port.isOpen())
        ClosePort();
    m_portNumber = m_selectedPort;
    m_device = deviceForPort(m_portNumber);
    if (!openDevice(m_port, m_portNumber, m_device))
        return false; // no line to settle: no pause
    m_lossReported = false;
    if (!m_cancelled && m_waits.settlePauseMs > 0)
        QThread::msleep(m_waits.settlePauseMs);
    startPinoutWatch();
    return true;
}

bool PanelLink::openDevice(QSerialPort &port, int portNumber, const QString &device)
{
    port.setPortName(device);
    bool ok = port.setBaudRate(QSerialPort::Baud9600) && port.setParity(QSerialPort::NoParity) &&
              port.setDataBits(QSerialPort::Data8) && port.setStopBits(QSerialPort::OneStop);
    ok = ok && !device.isEmpty() && port.open(QIODevice::ReadWrite);
    if (!ok) {
        if (std::optional<PortAccessProblem> problem =
                diagnoseOpenFailure(device, port.error(), port.errorString()))
            noteAccessProblem(*problem);
        qCDebug(lcLink).nospace().noquote()
            << "COM" << portNumber << " (" << device << ") not opened: " << port.errorString();
        port.clearError();
        return false;
    }
    qCDebug(lcLink).nospace().noquote() << "COM" << portNumber << " (" << device << ") opened";
    return true;
}

void PanelLink::noteAccessProblem(const PortAccessProblem &problem)
{
    m_accessProblem = problem;
    const bool known = std::any_of(m_accessProblems.cbegin(), m_accessProblems.cend(),
                                   [&](const PortAccessProblem &p) { return p.device == problem.device; });
    if (!known)
        m_accessProblems.append(problem);
}

int PanelLink::waitFor(int timeoutMs) const
{
    timeoutMs = std::max(timeoutMs, 0);
    // Once the line has shown itself late, the search's waits are as long as the link's.
    return std::max(m_waits.timeoutMs.value(timeoutMs, timeoutMs), 0) + m_extraWaitMs;
}

std::unique_ptr<ISearchLine> PanelLink::searchLine(int port)
{
    SearchLineHost &host = *this;
    return std::make_unique<SearchLine>(host, port);
}

bool PanelLink::ClosePort()
{
    m_pinoutPoll.stop();
    if (!m_port.isOpen())
        return true;
    m_port.clearError();
    m_port.close();
    qCDebug(lcLink).nospace() << "COM" << m_portNumber << " closed";
    const bool ok = m_port.error() == QSerialPort::NoError;
    m_port.clearError();
    return ok;
}

QString PanelLink::Transact(const QString &command, int timeoutMs)
{
    if (m_busy || m_cancelled)
        return QString(); // one exchange at a time; and once the program ends, nothing more goes out
    const int portNumber = m_portNumber >= 0 ? m_portNumber : m_selectedPort;
    if (m_outOfStep) {
        qCDebug(lcLink).nospace() << "COM" << portNumber << " not sent, the line is out of step: " << command;
        return QString();
    }
    const QScopedValueRollback<bool> busy(m_busy, true);
    m_salvaged.clear();

    const QByteArray bytes = command.toLatin1();
    if (m_port.isOpen()) {
        const QByteArray late = dropWaitingInput();
        if (holdsReplyEnd(late))
            markOutOfStep("a reply came after its command's time-out", late);
        if (m_outOfStep) {
            qCDebug(lcLink).nospace() << "COM" << portNumber << " not sent: " << bytes;
            return QString();
        }
        if (m_port.isOpen()) {
            writeFramed(m_port, portNumber, bytes);
            m_lastWriteMs = m_clock.elapsed();
            m_lastArrivalMs = -1;
        }
    }
    if (!m_port.isOpen())
        qCDebug(lcLink).nospace() << "COM" << portNumber << " not sent, the port is closed: " << bytes;
    m_dbg.append(DebugBox::rtfCOM, commandTrafficLine(portNumber, command));

    timeoutMs = std::max(timeoutMs, 0);
    const int waitMs = waitFor(timeoutMs);
    Timer1.setInterval(waitMs);
    Timer1.start();
    const QDeadlineTimer deadline(waitMs, Qt::PreciseTimer);
    bool abandoned = false; // the program quit the event loops: no wait can run any more
    const auto expired = [&] {
        return abandoned || m_cancelled || !Timer1.isActive() || deadline.hasExpired();
    };

    QByteArray reply;
    for (;;) {
        if (!expired() && !(m_port.isOpen() && m_port.bytesAvailable() > 0)) {
            QEventLoop wait;
            m_wait = &wait;
            const auto wake = [&wait] { wait.exit(Woken); };
            const auto onData = connect(&m_port, &QSerialPort::readyRead, &wait, wake);
            const auto onTimer = connect(&Timer1, &QTimer::timeout, &wait, wake);
            abandoned = wait.exec() != Woken;
            disconnect(onData);
            disconnect(onTimer);
            m_wait = nullptr;
            // Bytes that reached the line before the timer ran out belong to this pass.
            if (expired())
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
        QByteArray arrived = m_salvaged;
        m_salvaged.clear();
        if (m_port.isOpen())
            arrived += m_port.readAll();
        if (!arrived.isEmpty())
            m_lastArrivalMs = m_clock.elapsed();
        reply += arrived.left(MaxReply - reply.size());
        const bool done = holdsReplyEnd(reply);
        if (done || expired())
            break;
    }

    const bool timedOut = expired();
    const qint64 waitedMs = waitMs - deadline.remainingTime();
    logReplyEnd(portNumber,
                timedOut ? (m_cancelled ? ReplyEnd::Cancelled : ReplyEnd::TimedOut) : ReplyEnd::Answered,
                waitedMs, waitMs, reply);
    m_dbg.append(DebugBox::rtfCOM, replyTrafficLine(portNumber, timedOut ? timeoutText(timeoutMs)
                                                                         : QString::fromLatin1(reply)));
    Timer1.stop();
    if (IsReplyOfAnotherCommand(command, reply))
        markOutOfStep("the reply is of another command's form", reply);
    return QString::fromLatin1(reply);
}

// Only bytes that arrive after a command may answer it: a reply that came after an earlier
// time-out, or while the port was closed, would count for the wrong command. What was
// waiting is read first, so a late reply is seen before it is dropped.
QByteArray PanelLink::dropWaitingInput()
{
    if (!m_port.isOpen())
        return QByteArray();
#ifdef Q_OS_WIN
    // Qt keeps a read pending on a Windows port: what came late is in its buffer once the
    // finished reads are delivered.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    QByteArray dropped = m_port.isOpen() ? m_port.readAll() : QByteArray();
    if (!dropped.isEmpty() && m_port.isOpen())
        m_port.clear(QSerialPort::Input);
#else
    // The driver's buffer, which Qt has not read yet, is read here rather than through the
    // event loop: no handler (a stop, a click) may run between two commands.
    QByteArray dropped = m_port.readAll();
    const int fd = int(m_port.handle());
    char buffer[512];
    while (fd >= 0 && dropped.size() < MaxReply) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        dropped.append(buffer, qsizetype(n));
    }
    m_port.clear(QSerialPort::Input);
#endif
    return dropped;
}

void PanelLink::markOutOfStep(const char *why, const QByteArray &bytes, int port)
{
    if (!m_outOfStep)
        qCDebug(lcLink).nospace() << "COM" << (port >= 0 ? port : m_portNumber) << " out of step: " << why
                                  << ": " << bytes;
    m_outOfStep = true;
}

int PanelLink::drain()
{
    if (m_lastWriteMs < 0 || m_cancelled)
        return 0;
    const bool wasOpen = m_port.isOpen();
    if (!wasOpen) {
        const QScopedValueRollback<int> port(m_selectedPort, m_portNumber);
        OpenPort();
    }
    const QScopedValueRollback<bool> busy(m_busy, true);
    // What came while the port was closed or settling: late, but when, nobody knows.
    qint64 lateness = holdsReplyEnd(dropWaitingInput()) ? 1 : 0;
    for (;;) {
        const qint64 now = m_clock.elapsed();
        const qint64 quietUntil = std::max(m_lastWriteMs, m_lastArrivalMs) + QuietMs;
        const qint64 until = std::min(quietUntil, m_lastWriteMs + MaxDrainMs);
        if (now >= until || m_cancelled)
            break;
        if (!(m_port.isOpen() && m_port.bytesAvailable() > 0)) {
            QEventLoop wait;
            QTimer timer;
            timer.setSingleShot(true);
            timer.setTimerType(Qt::PreciseTimer);
            m_wait = &wait;
            connect(&timer, &QTimer::timeout, &wait, [&wait] { wait.exit(Woken); });
            connect(&m_port, &QSerialPort::readyRead, &wait, [&wait] { wait.exit(Woken); });
            timer.start(int(until - now));
            const bool abandoned = wait.exec() != Woken;
            m_wait = nullptr;
            if (abandoned)
                break;
        }
        const QByteArray arrived = m_port.isOpen() ? m_port.readAll() : QByteArray();
        if (arrived.isEmpty())
            continue;
        m_lastArrivalMs = m_clock.elapsed();
        if (holdsReplyEnd(arrived))
            lateness = std::max(lateness, m_lastArrivalMs - m_lastWriteMs);
        qCDebug(lcLink).nospace() << "COM" << m_portNumber << " late by at least "
                                  << m_lastArrivalMs - m_lastWriteMs << " ms: " << arrived;
    }
    if (!wasOpen)
        ClosePort();
    return int(lateness);
}

void PanelLink::lineWrote(int port)
{
    // Only the port that resync() listens on: its late replies are measured from this write.
    if (port != m_portNumber)
        return;
    m_lastWriteMs = m_clock.elapsed();
    m_lastArrivalMs = -1;
}

int PanelLink::resync()
{
    const int lateness = drain();
    m_outOfStep = false;
    m_extraWaitMs = LateAllowanceMs;
    qCDebug(lcLink).nospace() << "line resynchronised; replies came up to " << lateness
                              << " ms late; every wait now " << m_extraWaitMs << " ms longer";
    return lateness;
}

void PanelLink::resetLateness()
{
    m_outOfStep = false;
    m_extraWaitMs = 0;
    m_lastWriteMs = -1;
    m_lastArrivalMs = -1;
}

void PanelLink::checkQuiet()
{
    if (m_extraWaitMs == 0 || m_outOfStep)
        return;
    if (drain() > 0)
        markOutOfStep("a reply came after the last command", QByteArray());
}

QString PanelLink::TransactOnce(const QString &command, int timeoutMs)
{
    if (m_outOfStep && !m_busy && !m_cancelled)
        return QString(); // nothing goes out: no port to open
    if (!OpenPort())
        return QStringLiteral("NO_COM");
    const QString reply = Transact(command, timeoutMs);
    ClosePort();
    return reply;
}

void PanelLink::cancelAll()
{
    m_cancelled = true;
    for (SearchLine *line : std::as_const(m_lines))
        line->cancel();
    if (m_wait)
        m_wait->exit(Woken);
}

OpenProbe PanelLink::platformOpenProbe()
{
#ifdef Q_OS_WIN
    // As QSerialPort opens a port; a device that makes this block holds only this thread.
    return [](const QString &device) {
        const QString path =
            device.startsWith(QLatin1String("\\\\.\\")) ? device : QStringLiteral("\\\\.\\") + device;
        const HANDLE handle =
            ::CreateFileW(reinterpret_cast<const wchar_t *>(path.utf16()), GENERIC_READ | GENERIC_WRITE, 0,
                          nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
        if (handle == INVALID_HANDLE_VALUE)
            return false;
        ::CloseHandle(handle);
        return true;
    };
#else
    return {}; // opening a serial device never blocks here (O_NONBLOCK)
#endif
}

void PanelLink::Timer1_Timer()
{
    Timer1.stop();
}

void PanelLink::OnPortEvent(int code)
{
    const PortEventInfo event = portEventInfo(code);
    if (event.text.isEmpty())
        return;
    if (!event.isError) {
        m_status.showMessage(event.text);
        return;
    }
    m_status.bar().setPanelText(QStringLiteral("stat"), event.text);
    m_dialogs.beep();
    if (!m_dialogs.askOkCancel(event.text, PortErrorTitle))
        ClosePort();
    m_status.startTimer2();
}

void PanelLink::onPortError(QSerialPort::SerialPortError error)
{
    if (!meansDeviceLost(error))
        return;
    if (!m_port.isOpen())
        return;
    if (m_busy)
        m_salvaged += m_port.readAll();
    m_pinoutPoll.stop();
    m_port.close();
    m_port.clearError();
    qCDebug(lcLink).nospace().noquote()
        << "COM" << m_portNumber << " (" << m_device << ") lost: error " << int(error);
    if (!m_lossReported) {
        m_lossReported = true;
        m_status.showMessage(QStringLiteral("Serial device lost: ") + m_device);
    }
    // The running exchange ends as a time-out would.
    Timer1.stop();
    if (m_wait)
        m_wait->exit(Woken);
}

void PanelLink::startPinoutWatch()
{
    m_pinout = m_port.pinoutSignals();
    if (m_port.error() == QSerialPort::UnsupportedOperationError) {
        m_port.clearError(); // pseudo-terminals have no modem lines
        return;
    }
    m_pinoutPoll.start();
}

void PanelLink::pollPinout()
{
    if (!m_port.isOpen()) {
        m_pinoutPoll.stop();
        return;
    }
    const QSerialPort::PinoutSignals now = m_port.pinoutSignals();
    if (m_port.error() == QSerialPort::UnsupportedOperationError) {
        m_port.clearError();
        m_pinoutPoll.stop();
        return;
    }
    const QSerialPort::PinoutSignals changed = now ^ m_pinout;
    m_pinout = now;
    static const struct
    {
        QSerialPort::PinoutSignal line;
        int code;
    } lines[] = {{QSerialPort::ClearToSendSignal, PortEvent::CTS},
                 {QSerialPort::DataSetReadySignal, PortEvent::DSR},
                 {QSerialPort::DataCarrierDetectSignal, PortEvent::CD},
                 {QSerialPort::RingIndicatorSignal, PortEvent::Ring}};
    for (const auto &l : lines)
        if (changed.testFlag(l.line))
            OnPortEvent(l.code);
}
