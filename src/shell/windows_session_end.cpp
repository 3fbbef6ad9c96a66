#include "shell/windows_session_end.h"

#include <QGuiApplication>
#include <QSessionManager>
#include <QTimer>
#include <QWidget>

#include <windows.h>

namespace {
// Qt asks with commitDataRequest when Windows sends WM_QUERYENDSESSION to its windows; a
// cancelled manager makes Qt answer FALSE, which holds the end of the session.
class SessionEndHold : public QObject
{
public:
    SessionEndHold(QWidget &window, std::function<bool()> updating, std::function<void()> requestStop)
        : QObject(&window), m_window(window), m_updating(std::move(updating)),
          m_requestStop(std::move(requestStop))
    {
        connect(qGuiApp, &QGuiApplication::commitDataRequest, this, &SessionEndHold::onSessionEnding,
                Qt::DirectConnection);
        m_poll.setInterval(100);
        connect(&m_poll, &QTimer::timeout, this, [this] {
            if (!m_updating())
                release();
        });
    }
    ~SessionEndHold() override { release(); }

private:
    void onSessionEnding(QSessionManager &manager)
    {
        if (!m_updating())
            return; // nothing to finish: the session may end
        manager.cancel();
        if (!m_held) {
            m_held = HWND(m_window.window()->winId());
            ShutdownBlockReasonCreate(m_held, sessionEndHoldReason);
            m_poll.start();
        }
        // Later: Windows waits for the answer to its message.
        QMetaObject::invokeMethod(
            this, [this] { m_requestStop(); }, Qt::QueuedConnection);
    }

    void release()
    {
        m_poll.stop();
        if (m_held)
            ShutdownBlockReasonDestroy(m_held);
        m_held = nullptr;
    }

    QWidget &m_window;
    std::function<bool()> m_updating;
    std::function<void()> m_requestStop;
    QTimer m_poll;
    HWND m_held = nullptr;
};
} // namespace

void holdSessionEndWhileUpdating(QWidget &window, std::function<bool()> updating,
                                 std::function<void()> requestStop)
{
    new SessionEndHold(window, std::move(updating), std::move(requestStop));
}
