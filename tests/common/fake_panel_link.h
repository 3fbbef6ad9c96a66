#pragma once

#include "core/panel_link_api.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// A panel link without a port: records what would go out and answers from a script.
class FakePanelLink : public IPanelLink
{
public:
    struct Sent
    {
        QString command;
        int timeoutMs;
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
        sent.append({command, timeoutMs});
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

    void cancelAll() override { cancelled = true; }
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

private:
    std::optional<PortAccessProblem> m_problem;
};
