#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <QTimer>

#include <memory>

// The panel's end of the serial line: the master of a pseudo-terminal pair. Bytes are sent
// on a schedule (delays, split replies) and, when paced, one byte per 9600-baud byte time.
class PtyLine : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 ByteTimeNs = 1'000'000'000LL * 10 / 9600; // start + 8 data + stop bits

    explicit PtyLine(QObject *parent = nullptr);
    ~PtyLine() override;

    bool open(QString *error);
    QString slavePath() const { return m_slavePath; }
    bool isOpen() const { return m_master >= 0; }
    void setPaced(bool paced) { m_paced = paced; }

    qint64 nowNs() const { return m_clock.nsecsElapsed(); }
    // Queues bytes to go out not before notBeforeNs (on the nowNs() clock), after everything
    // queued earlier.
    void send(const QByteArray &bytes, qint64 notBeforeNs);
    // Closes both ends we hold: the other side sees the device vanish.
    void hangUp();

signals:
    void received(const QByteArray &bytes);

private:
    struct Chunk
    {
        QByteArray bytes;
        qint64 dueNs;
    };
    void readAvailable();
    void pump();

    int m_master = -1;
    int m_slave = -1; // held open so the master never sees a hang-up between clients
    QString m_slavePath;
    std::unique_ptr<QSocketNotifier> m_readNotifier;
    std::unique_ptr<QSocketNotifier> m_writeNotifier;
    QList<Chunk> m_queue;
    qint64 m_lastDueNs = 0;
    bool m_paced = false;
    QElapsedTimer m_clock;
    QTimer m_pumpTimer;
};
