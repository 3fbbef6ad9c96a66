#include "shell/signal_watcher.h"

#include <QSocketNotifier>

#ifdef Q_OS_UNIX
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {
int pipeFds[2] = {-1, -1};
volatile sig_atomic_t signalsSeen = 0;

// Only async-signal-safe calls here. The first signal lets the data set in flight finish,
// the second stops after the command in flight; a third ends the process at once.
void onSignal(int signo)
{
    if (signalsSeen >= 2)
        ::_exit(128 + signo);
    signalsSeen = signalsSeen + 1;
    const unsigned char byte = static_cast<unsigned char>(signo);
    [[maybe_unused]] const ssize_t written = ::write(pipeFds[1], &byte, 1);
}

constexpr int watchedSignals[] = {SIGTERM, SIGINT, SIGHUP};
} // namespace

SignalWatcher::SignalWatcher(QObject *parent) : QObject(parent)
{
    if (pipeFds[0] < 0 && ::pipe(pipeFds) != 0)
        return;
    for (int fd : pipeFds) {
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        ::fcntl(fd, F_SETFL, O_NONBLOCK);
    }
    m_notifier = new QSocketNotifier(pipeFds[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SignalWatcher::onReadable);
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signo : watchedSignals)
        ::sigaction(signo, &action, nullptr);
    // A reader that went away (quib --update | head) must not end a write to the panel.
    ::signal(SIGPIPE, SIG_IGN);
}

SignalWatcher::~SignalWatcher()
{
    for (int signo : watchedSignals)
        ::signal(signo, SIG_DFL);
}

void SignalWatcher::onReadable()
{
    unsigned char byte = 0;
    while (::read(pipeFds[0], &byte, 1) == 1) {
        if (!m_received)
            m_received = byte;
        emit terminationRequested(byte);
    }
}

#else

SignalWatcher::SignalWatcher(QObject *parent) : QObject(parent) {}
SignalWatcher::~SignalWatcher() = default;
void SignalWatcher::onReadable() {}

#endif
