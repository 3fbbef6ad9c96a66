#include "pty_line.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>

PtyLine::PtyLine(QObject *parent) : QObject(parent)
{
    m_clock.start();
    m_pumpTimer.setSingleShot(true);
    m_pumpTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_pumpTimer, &QTimer::timeout, this, &PtyLine::pump);
}

PtyLine::~PtyLine()
{
    hangUp();
}

bool PtyLine::open(QString *error)
{
    int master = -1;
    int slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
        *error = QStringLiteral("openpty failed: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    termios tio{};
    if (tcgetattr(slave, &tio) == 0) {
        cfmakeraw(&tio);
        cfsetispeed(&tio, B9600);
        cfsetospeed(&tio, B9600);
        tcsetattr(slave, TCSANOW, &tio);
    }
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(slave, F_SETFD, FD_CLOEXEC);
    m_master = master;
    m_slave = slave;
    m_slavePath = QString::fromLocal8Bit(ttyname(slave));
    m_readNotifier = std::make_unique<QSocketNotifier>(m_master, QSocketNotifier::Read);
    connect(m_readNotifier.get(), &QSocketNotifier::activated, this, &PtyLine::readAvailable);
    m_writeNotifier = std::make_unique<QSocketNotifier>(m_master, QSocketNotifier::Write);
    m_writeNotifier->setEnabled(false);
    connect(m_writeNotifier.get(), &QSocketNotifier::activated, this, &PtyLine::pump);
    return true;
}

void PtyLine::readAvailable()
{
    QByteArray bytes;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(m_master, buffer, sizeof buffer);
        if (n > 0) {
            bytes.append(buffer, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            // Should not happen while we hold the slave; do not spin on it.
            m_readNotifier->setEnabled(false);
            QTimer::singleShot(100, this, [this] {
                if (m_readNotifier)
                    m_readNotifier->setEnabled(true);
            });
        }
        break;
    }
    if (!bytes.isEmpty())
        emit received(bytes);
}

void PtyLine::send(const QByteArray &bytes, qint64 notBeforeNs)
{
    if (!isOpen())
        return;
    if (m_paced) {
        for (const char c : bytes) {
            m_lastDueNs = std::max(notBeforeNs, m_lastDueNs + ByteTimeNs);
            m_queue.append({QByteArray(1, c), m_lastDueNs});
        }
    } else if (!bytes.isEmpty()) {
        m_lastDueNs = std::max(notBeforeNs, m_lastDueNs);
        m_queue.append({bytes, m_lastDueNs});
    }
    pump();
}

void PtyLine::pump()
{
    if (!isOpen())
        return;
    m_writeNotifier->setEnabled(false);
    const qint64 now = nowNs();
    while (!m_queue.isEmpty() && m_queue.front().dueNs <= now) {
        Chunk &head = m_queue.front();
        const ssize_t n = ::write(m_master, head.bytes.constData(), head.bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            m_writeNotifier->setEnabled(true); // nobody reads: wait until there is room
            return;
        }
        if (n < 0) {
            m_queue.clear();
            return;
        }
        head.bytes.remove(0, n);
        if (head.bytes.isEmpty())
            m_queue.removeFirst();
    }
    if (!m_queue.isEmpty()) {
        const qint64 waitNs = m_queue.front().dueNs - now;
        m_pumpTimer.start(int((waitNs + 999'999) / 1'000'000));
    }
}

void PtyLine::hangUp()
{
    m_pumpTimer.stop();
    m_queue.clear();
    m_readNotifier.reset();
    m_writeNotifier.reset();
    if (m_master >= 0)
        ::close(m_master);
    if (m_slave >= 0)
        ::close(m_slave);
    m_master = -1;
    m_slave = -1;
}
