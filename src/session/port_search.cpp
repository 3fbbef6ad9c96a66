#include "session/port_search.h"

#include "core/debug_texts.h"
#include "core/identification_commands.h"
#include "core/log_categories.h"
#include "core/status_bar.h"
#include "panel_link/reply.h"
#include "protocol/panel_commands.h"

#include <QEventLoop>
#include <QScopedValueRollback>

#include <algorithm>

QString IdentificationPayload(const QString &reply, QChar marker)
{
    // Collection stops at the read that brings the first "OK", and a reply ends with it:
    // bytes after it in that read came with something else, a late reply, so nothing counts.
    const bool formed = reply.size() >= 3 && reply.front() == marker &&
                        reply.indexOf(QLatin1String("OK")) == reply.size() - 2 &&
                        !reply.contains(QLatin1String("ERROR"));
    return formed ? ReplyValue(reply) : QString();
}

const std::array<ScanStep, 5> &scanSteps()
{
    static const std::array<ScanStep, 5> steps = {{
        {"L", PanelCommands::SLPE},
        {"L", PanelCommands::SLRPRE},
        {"J", PanelCommands::SJPE},
        {"", PanelCommands::SRPRE},
        {"", PanelCommands::SPE},
    }};
    return steps;
}

namespace {
constexpr int Decided = 1; // what our own exit of the wait returns; QCoreApplication::quit() gives 0
} // namespace

PortSearch::PortSearch(IPanelLink &link, IDebugTexts &dbg, IStatusBar &bar, int portCount)
    : m_link(link), m_dbg(dbg), m_bar(bar), m_portCount(portCount)
{
}

PortSearch::~PortSearch()
{
    stopAll();
}

QString PortSearch::comText(const QList<int> &ports)
{
    QStringList ranges;
    for (qsizetype i = 0; i < ports.size();) {
        qsizetype j = i;
        while (j + 1 < ports.size() && ports[j + 1] == ports[j] + 1)
            ++j;
        ranges << (j == i ? QString::number(ports[i]) : QStringLiteral("%1-%2").arg(ports[i]).arg(ports[j]));
        i = j + 1;
    }
    return QStringLiteral(" COM:") + ranges.join(QLatin1Char(',')) + QLatin1Char(' ');
}

SearchOutcome PortSearch::run()
{
    m_ports.resize(size_t(m_portCount));
    for (int n = 1; n <= m_portCount; ++n) {
        Port &port = m_ports[size_t(n - 1)];
        port.number = n;
        port.line = m_link.searchLine(n);
    }
    qCDebug(lcSession) << "searching" << m_portCount << "ports side by side";
    showRunning();
    for (Port &port : m_ports)
        ask(port);
    if (!m_decided) {
        QEventLoop loop;
        const QScopedValueRollback<QEventLoop *> waiting(m_loop, &loop);
        if (loop.exec() != Decided && !m_decided) {
            // The program quit the event loops: no wait can run any more.
            stopAll();
            finish({.found = false, .cancelled = true, .port = m_portCount, .letter = {}, .payload = {}});
        }
    }
    m_bar.setScanProgress(-1, m_portCount);
    return m_outcome;
}

void PortSearch::ask(Port &port)
{
    const ScanStep &step = scanSteps()[port.step];
    const IdentificationCommand *row = findIdentificationCommand(step.command);
    Q_ASSERT(row);
    const int timeoutMs = row ? row->timeoutMs : PanelCommands::IdentifyTimeoutMs;
    port.line->exchange(step.command, timeoutMs,
                        [this, &port](const SearchReply &reply) { answered(port, reply); });
}

void PortSearch::answered(Port &port, const SearchReply &reply)
{
    if (m_decided)
        return;
    const ScanStep &step = scanSteps()[port.step];
    port.traffic += reply.traffic;
    if (reply.cancelled) {
        stopAll();
        flushTraffic(true);
        fillReplyFields(m_portCount);
        finish({.found = false, .cancelled = true, .port = m_portCount, .letter = {}, .payload = {}});
        return;
    }
    if (m_link.outOfStep()) {
        // A panel answers late somewhere: no reply can be trusted to be its trial's. The
        // session starts again with longer waits.
        qCDebug(lcSession).nospace() << "COM" << port.number << ": the line is out of step, search ended";
        stopAll();
        flushTraffic(true);
        fillReplyFields(m_portCount);
        finish({.found = false, .cancelled = false, .port = m_portCount, .letter = {}, .payload = {}});
        return;
    }
    port.replies.append({step.command, reply.reply});
    const IdentificationCommand *row = findIdentificationCommand(step.command);
    port.payload = row ? IdentificationPayload(reply.reply, row->marker) : QString();
    if (IsPanelNumber(port.payload)) {
        port.state = State::Panel;
        qCDebug(lcSession).nospace() << "COM" << port.number << " answered " << step.command;
        stopAbove(port.number);
    } else if (++port.step < scanSteps().size()) {
        ask(port);
    } else {
        port.state = State::NoPanel;
    }
    showRunning();
    flushTraffic(false);
    decide();
}

void PortSearch::stopAbove(int number)
{
    for (Port &port : m_ports) {
        if (port.number <= number || port.state != State::Running)
            continue;
        port.traffic += port.line->stop();
        port.state = State::Stopped;
    }
}

void PortSearch::stopAll()
{
    for (Port &port : m_ports) {
        if (port.state != State::Running)
            continue;
        if (port.line)
            port.traffic += port.line->stop();
        port.state = State::Stopped;
    }
}

// The one-by-one scan's answer, as soon as it is certain: the lowest port that did not end
// without a panel decides, once it has ended.
void PortSearch::decide()
{
    for (const Port &port : m_ports) {
        if (port.state == State::NoPanel)
            continue;
        if (port.state != State::Panel)
            return; // a lower port is still trying
        const ScanStep &step = scanSteps()[port.step];
        flushTraffic(true);
        fillReplyFields(port.number);
        finish({.found = true,
                .cancelled = false,
                .port = port.number,
                .letter = QString::fromLatin1(step.letter),
                .payload = port.payload});
        return;
    }
    flushTraffic(true);
    fillReplyFields(m_portCount);
    finish({.found = false,
            .cancelled = false,
            .port = m_portCount,
            .letter = {},
            .payload = m_ports.back().payload});
}

void PortSearch::finish(SearchOutcome outcome)
{
    m_decided = true;
    m_outcome = std::move(outcome);
    m_shownCom.clear();
    // Where the one-by-one scan stops: the port found, or the last one.
    m_bar.setPanelText(QStringLiteral("COM"), QStringLiteral(" COM:%1 ").arg(m_outcome.port));
    if (m_loop)
        m_loop->exit(Decided);
}

void PortSearch::showRunning()
{
    QList<int> running;
    int done = 0;
    for (const Port &port : m_ports) {
        if (port.state == State::Running)
            running << port.number;
        else
            ++done;
    }
    if (!running.isEmpty()) {
        const QString text = comText(running);
        if (text != m_shownCom) {
            m_shownCom = text;
            m_bar.setPanelText(QStringLiteral("COM"), text);
        }
    }
    if (done != m_shownDone) {
        m_shownDone = done;
        m_bar.setScanProgress(done, m_portCount);
    }
}

// Each port's exchanges as one block, in port order, as soon as the port and all below it
// are done; at the end, whatever is left.
void PortSearch::flushTraffic(bool all)
{
    while (m_flushed < m_portCount) {
        Port &port = m_ports[size_t(m_flushed)];
        if (!all && port.state == State::Running)
            return;
        if (!port.traffic.isEmpty())
            m_dbg.append(DebugBox::rtfCOM, port.traffic);
        port.traffic.clear();
        ++m_flushed;
    }
}

// The reply fields as the one-by-one scan leaves them: each shows the last reply it got on
// the ports up to the one that decided.
void PortSearch::fillReplyFields(int upTo)
{
    for (const Port &port : m_ports) {
        if (port.number > upTo)
            break;
        for (const auto &[command, reply] : port.replies)
            if (const IdentificationCommand *row = findIdentificationCommand(command))
                m_dbg.setText(row->replyBox, reply);
    }
}
