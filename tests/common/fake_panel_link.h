#pragma once

#include "core/panel_link_api.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class FakePanelLink;

// A search line of the fake link: each exchange is the link's TransactOnce on its port,
// answered from the event loop after the link's lineDelayMs.
class FakeSearchLine : public ISearchLine
{
public:
    FakeSearchLine(FakePanelLink &link, int port);
    ~FakeSearchLine() override;
    void exchange(const QString &command, int timeoutMs, Done done) override;
    QString stop() override
    {
        m_timer.stop();
        m_done = nullptr;
        return QString();
    }
    void cancel()
    {
        if (m_timer.isActive())
            m_timer.start(0); // at once, cut off
    }

private:
    FakePanelLink &m_link;
    int m_port;
    QTimer m_timer;
    Done m_done;
    QString m_command;
    int m_timeoutMs = 0;
};

// A panel link without a port: records what would go out and answers from a script.
class FakePanelLink : public IPanelLink
{
public:
    struct Sent
    {
        QString command;
        int timeoutMs;
        int port = 0;
    };

    void setPort(int to) override { port = to; }
    bool OpenPort() override
    {
        ++opens;
        if (!openSucceeds) {
            if (problemOnOpen)
                m_problem = problemOnOpen;
            return false;
        }
        open = true;
        return true;
    }
    bool ClosePort() override
    {
        ++closes;
        open = false;
        return true;
    }
    QString Transact(const QString &command, int timeoutMs) override
    {
        sent.append({command, timeoutMs, port});
        if (!open)
            ++sentWhileClosed;
        if (replyFor)
            return replyFor(command);
        return replies.isEmpty() ? defaultReply : replies.takeFirst();
    }
    QString TransactOnce(const QString &command, int timeoutMs) override
    {
        if (!OpenPort())
            return QStringLiteral("NO_COM");
        const QString reply = Transact(command, timeoutMs);
        ClosePort();
        return reply;
    }

    std::unique_ptr<ISearchLine> searchLine(int linePort) override
    {
        return std::make_unique<FakeSearchLine>(*this, linePort);
    }

    void cancelAll() override
    {
        cancelled = true;
        for (FakeSearchLine *line : lines)
            line->cancel();
    }
    void resetCancel() override { cancelled = false; }
    bool isCancelled() const override { return cancelled; }

    bool outOfStep() const override { return outOfStepNow; }
    int resync() override
    {
        ++resyncs;
        outOfStepNow = false;
        longer = true;
        return resyncLateness;
    }
    void resetLateness() override { outOfStepNow = longer = false; }
    bool waitsLonger() const override { return longer; }

    std::optional<PortAccessProblem> accessProblem() const override { return m_problem; }
    void clearAccessProblem() override { m_problem.reset(); }

    QStringList commands() const
    {
        QStringList list;
        for (const Sent &s : sent)
            list << s.command;
        return list;
    }
    // What went out on one port.
    QStringList commandsOn(int onPort) const
    {
        QStringList list;
        for (const Sent &s : sent)
            if (s.port == onPort)
                list << s.command;
        return list;
    }

    int port = 5; // the port the next open would open
    bool openSucceeds = true;
    bool open = false;
    int opens = 0;
    int closes = 0;
    QList<Sent> sent;
    QStringList replies;                              // taken in order
    QString defaultReply = QStringLiteral("OK");      // once the script is used up
    std::function<QString(const QString &)> replyFor; // overrides the script when set

    std::optional<PortAccessProblem> problemOnOpen; // what a failed open reports, if anything
    int sentWhileClosed = 0;                        // Transact calls made without an open port
    bool cancelled = false;
    bool outOfStepNow = false; // set by a script: the line showed itself out of step
    bool longer = false;       // after resync()
    int resyncs = 0;
    int resyncLateness = 0; // what resync() says it saw
    // How long a search line's exchange takes, by port and command; none by default.
    std::function<int(int port, const QString &command)> lineDelayMs;
    QList<FakeSearchLine *> lines;

private:
    std::optional<PortAccessProblem> m_problem;
};

inline FakeSearchLine::FakeSearchLine(FakePanelLink &link, int port) : m_link(link), m_port(port)
{
    m_timer.setSingleShot(true);
    m_link.lines.append(this);
    QObject::connect(&m_timer, &QTimer::timeout, [this, port] {
        SearchReply result;
        if (m_link.cancelled) {
            result.cancelled = true;
        } else {
            m_link.port = port;
            result.reply = m_link.TransactOnce(m_command, m_timeoutMs);
            if (result.reply != QLatin1String("NO_COM"))
                result.traffic =
                    QStringLiteral("%1-> %2\r\n%1<- %3\r\n").arg(port).arg(m_command, result.reply);
        }
        const Done done = std::move(m_done);
        m_done = nullptr;
        if (done)
            done(result);
    });
}

inline FakeSearchLine::~FakeSearchLine()
{
    m_link.lines.removeOne(this);
}

inline void FakeSearchLine::exchange(const QString &command, int timeoutMs, Done done)
{
    m_command = command;
    m_timeoutMs = timeoutMs;
    m_done = std::move(done);
    m_timer.start(m_link.lineDelayMs ? m_link.lineDelayMs(m_port, command) : 0);
}
