// SignalWatcher on Windows: console control events instead of signals. Each arrives on a
// thread the system makes for it; it is queued to the watcher's thread, so only that thread
// touches the watcher, and queued events arrive in the order they were posted.

#include "shell/signal_watcher_windows.h"
#include "shell/signal_watcher.h"

#include <QMetaObject>

#include <csignal>
#include <functional>
#include <mutex>

namespace {
struct Handover
{
    std::mutex mutex;
    SignalWatcher *owner = nullptr;
    std::function<void(int)> post; // queues one request to the owner's thread
    int requests = 0;
    // Set while no watcher lives: the program has finished what a request lets it finish.
    HANDLE finished = CreateEventW(nullptr, TRUE, TRUE, nullptr);
};

// Never destroyed: a handler thread may still run while the process ends.
Handover &handover()
{
    static Handover *const shared = new Handover;
    return *shared;
}

bool systemEndsTheProcess(DWORD event)
{
    return event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT;
}
} // namespace

int consoleEventSignal(DWORD event)
{
    return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? SIGINT : SIGTERM;
}

BOOL WINAPI consoleControlHandler(DWORD event)
{
    Handover &shared = handover();
    const int signo = consoleEventSignal(event);
    {
        const std::lock_guard<std::mutex> lock(shared.mutex);
        if (!shared.post)
            return FALSE; // no watcher: the system's default, which ends the process
        // The first lets the data set in flight finish, the second stops after the command in
        // flight; a third ends the process at once.
        if (++shared.requests > 2)
            TerminateProcess(GetCurrentProcess(), UINT(128 + signo));
        shared.post(signo);
    }
    // Windows ends the process once this returns: wait for the program to finish first.
    if (systemEndsTheProcess(event))
        WaitForSingleObject(shared.finished, consoleEndWaitMs);
    return TRUE;
}

SignalWatcher::SignalWatcher(QObject *parent) : QObject(parent)
{
    Handover &shared = handover();
    {
        const std::lock_guard<std::mutex> lock(shared.mutex);
        shared.owner = this;
        shared.requests = 0;
        shared.post = [this](int signo) {
            QMetaObject::invokeMethod(
                this,
                [this, signo] {
                    if (!m_received)
                        m_received = signo;
                    emit terminationRequested(signo);
                },
                Qt::QueuedConnection);
        };
        ResetEvent(shared.finished);
    }
    SetConsoleCtrlHandler(consoleControlHandler, TRUE);
}

SignalWatcher::~SignalWatcher()
{
    Handover &shared = handover();
    {
        const std::lock_guard<std::mutex> lock(shared.mutex);
        if (shared.owner == this) {
            shared.owner = nullptr;
            shared.post = nullptr;
            SetEvent(shared.finished);
        }
    }
    // After the event: a handler that waits for it holds the system's list of handlers.
    SetConsoleCtrlHandler(consoleControlHandler, FALSE);
}
