#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QObject>
#include <QWindow>

#include <chrono>
#include <cstdio>
#include <cstdlib>

// For bench/run only: with QUIB_REPORT_SHOWN set, prints "shown <steady clock ns>" once the
// first window has been exposed and painted, then quits. The bench's minimal window uses the
// same class, so both programs are timed alike. Without the variable it does nothing.
class ShownReport : public QObject
{
public:
    explicit ShownReport(QCoreApplication &app)
    {
        if (std::getenv("QUIB_REPORT_SHOWN"))
            app.installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!m_done && event->type() == QEvent::Expose && watched->isWindowType() &&
            static_cast<QWindow *>(watched)->isExposed()) {
            m_done = true;
            // Queued: the expose paints the window first.
            QMetaObject::invokeMethod(
                this,
                [] {
                    const auto now = std::chrono::steady_clock::now().time_since_epoch();
                    std::printf("shown %lld\n",
                                static_cast<long long>(
                                    std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
                    std::fflush(stdout);
                    QCoreApplication::exit(0);
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    bool m_done = false;
};
