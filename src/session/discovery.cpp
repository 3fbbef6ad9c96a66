#include "session/discovery.h"

#include "core/debug_texts.h"
#include "core/identification_commands.h"
#include "core/panel_link_api.h"
#include "core/program_state.h"
#include "core/settings_store.h"
#include "core/status_bar.h"
#include "panel_link/reply.h"
#include "protocol/panel_commands.h"
#include "protocol/panel_kinds.h"

#include <array>

QString IdentificationPayload(const QString &reply, QChar marker)
{
    // Collection stops at the read that brings the first "OK", and a reply ends with it:
    // bytes after it in that read came with something else, a late reply, so nothing counts.
    const bool formed = reply.size() >= 3 && reply.front() == marker &&
                        reply.indexOf(QLatin1String("OK")) == reply.size() - 2 &&
                        !reply.contains(QLatin1String("ERROR"));
    return formed ? ReplyValue(reply) : QString();
}

Discovery::Discovery(const DiscoveryContext &ctx) : m_ctx(ctx) {}

QString Discovery::AskPanel(const QString &command)
{
    const IdentificationCommand *row = findIdentificationCommand(command);
    if (!row)
        return m_ctx.link.TransactOnce(command, PanelCommands::IdentifyTimeoutMs);
    // Read at every command: ticking the simulator between two commands changes the second.
    if (!m_ctx.dbg.isChecked(DebugOption::chkDbgEmulator))
        m_ctx.dbg.setText(row->replyBox, m_ctx.link.TransactOnce(command, row->timeoutMs));
    return m_ctx.dbg.text(row->replyBox);
}

QString Discovery::askPayload(const QString &command)
{
    const IdentificationCommand *row = findIdentificationCommand(command);
    Q_ASSERT(row);
    return row ? IdentificationPayload(AskPanel(command), row->marker) : QString();
}

bool Discovery::askNumber(const QString &command)
{
    m_ctx.state.gstrPanelNumber = askPayload(command);
    return IsPanelNumber(m_ctx.state.gstrPanelNumber);
}

bool Discovery::askNumberWithFallback(const QString &command, const QString &fallback)
{
    return askNumber(command) || askNumber(fallback);
}

bool Discovery::quickCheck()
{
    ProgramState &state = m_ctx.state;
    if (state.gstrAddrPanel == QLatin1String("L"))
        askNumberWithFallback(PanelCommands::SLPE, PanelCommands::SLRPRE);
    else if (state.gstrAddrPanel == QLatin1String("J"))
        askNumber(PanelCommands::SJPE);
    else if (state.gstrAddrPanel.isEmpty())
        askNumber(quickCheckUsesSPE(state.gstrRunKind) ? PanelCommands::SPE : PanelCommands::SRPRE);
    return IsPanelNumber(state.gstrPanelNumber);
}

void Discovery::FindPanel()
{
    if (quickCheck())
        return;

    struct Trial
    {
        const char *letter;
        const QString &command;
        const QString *fallback;
    };
    const std::array<Trial, 4> trials = {{
        {"L", PanelCommands::SLPE, &PanelCommands::SLRPRE},
        {"J", PanelCommands::SJPE, nullptr},
        {"", PanelCommands::SRPRE, nullptr},
        {"", PanelCommands::SPE, nullptr},
    }};
    IStatusBar &bar = m_ctx.bar;
    for (int port = 1; port <= PortCount; ++port) {
        m_ctx.state.gbytComPort = quint8(port);
        bar.setScanProgress(port, PortCount);
        for (const Trial &trial : trials) {
            m_ctx.state.gstrAddrPanel = QString::fromLatin1(trial.letter);
            bar.setPanelText(QStringLiteral("COM"), QStringLiteral(" COM:%1 ").arg(port));
            const bool found = trial.fallback ? askNumberWithFallback(trial.command, *trial.fallback)
                                              : askNumber(trial.command);
            if (found) {
                m_ctx.settings.setValue(SettingsKeys::AddrPanel, m_ctx.state.gstrAddrPanel);
                bar.setScanProgress(-1, PortCount);
                return;
            }
        }
    }
    bar.setScanProgress(-1, PortCount);
}

void Discovery::CompletePanelIdentity()
{
    if (m_ctx.state.gstrRunKind.isEmpty())
        m_ctx.state.gstrRunKind = m_ctx.state.gstrPanelNumber.left(2);
    ReadPanelVersions();
}

void Discovery::ReadPanelVersions()
{
    ProgramState &state = m_ctx.state;
    if (state.gstrAddrPanel == QLatin1String("L") && state.gstrLottoVersion.isEmpty()) {
        state.gstrLottoVersion = askPayload(PanelCommands::SLVE);
        state.gstrSupeVersion = askPayload(PanelCommands::SJVE);
    }
    if ((state.gstrAddrPanel == QLatin1String("J") || state.gstrAddrPanel == QLatin1String("L")) &&
        state.gstrSupeVersion.isEmpty())
        state.gstrSupeVersion = askPayload(PanelCommands::SJVE);
}
