#pragma once

#include <QObject>

class QSocketNotifier;

// SIGTERM, SIGINT and SIGHUP as events of the event loop, so the program can end the way
// closing the main window does: each of the first two is delivered (the first lets the data
// set in flight finish, the second stops after the command in flight); a third ends the
// process at once.
class SignalWatcher : public QObject
{
    Q_OBJECT
public:
    explicit SignalWatcher(QObject *parent = nullptr);
    ~SignalWatcher() override;

    // The first signal received, 0 while none.
    int received() const { return m_received; }

signals:
    void terminationRequested(int signal);

private:
    void onReadable();

    QSocketNotifier *m_notifier = nullptr;
    int m_received = 0;
};
