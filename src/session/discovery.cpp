#include "session/discovery.h"

#include "core/debug_texts.h"
#include "core/identification_commands.h"
#include "core/panel_link_api.h"
#include "core/settings_store.h"
#include "core/status_bar.h"
#include "panel_link/reply.h"
#include "protocol/panel_commands.h"
#include "protocol/panel_kinds.h"
#include "session/port_search.h"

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

bool Discovery::askNumber(PanelIdentity &panel, const QString &command)
{
    panel.panelNumber = askPayload(command);
    return IsPanelNumber(panel.panelNumber);
}

bool Discovery::askNumberWithFallback(PanelIdentity &panel, const QString &command, const QString &fallback)
{
    return askNumber(panel, command) || askNumber(panel, fallback);
}

bool Discovery::quickCheck(PanelIdentity &panel)
{
    if (panel.addressLetter == QLatin1String("L"))
        askNumberWithFallback(panel, PanelCommands::SLPE, PanelCommands::SLRPRE);
    else if (panel.addressLetter == QLatin1String("J"))
        askNumber(panel, PanelCommands::SJPE);
    else if (panel.addressLetter.isEmpty())
        askNumber(panel, quickCheckUsesSPE(panel.runKind) ? PanelCommands::SPE : PanelCommands::SRPRE);
    return IsPanelNumber(panel.panelNumber);
}

PanelIdentity Discovery::FindPanel(PanelIdentity panel)
{
    m_ctx.link.setPort(panel.port);
    if (quickCheck(panel))
        return panel;
    // The simulator answers every port alike and at once: the scan runs as specified, port by
    // port, through the reply fields.
    if (m_ctx.dbg.isChecked(DebugOption::chkDbgEmulator))
        return scanOneByOne(std::move(panel));

    const SearchOutcome outcome = PortSearch(m_ctx.link, m_ctx.dbg, m_ctx.bar, PortCount).run();
    panel.port = quint8(outcome.port);
    panel.addressLetter = outcome.letter;
    panel.panelNumber = outcome.payload;
    m_ctx.link.setPort(outcome.port);
    if (outcome.found)
        m_ctx.settings.setValue(SettingsKeys::AddrPanel, panel.addressLetter);
    return panel;
}

PanelIdentity Discovery::scanOneByOne(PanelIdentity panel)
{
    IStatusBar &bar = m_ctx.bar;
    for (int port = 1; port <= PortCount; ++port) {
        panel.port = quint8(port);
        m_ctx.link.setPort(port);
        bar.setScanProgress(port, PortCount);
        for (const ScanStep &step : scanSteps()) {
            // The fallback "SLRPRE" is asked only when "SLPE" gave no panel number, as now.
            const bool fallback = &step.command == &PanelCommands::SLRPRE;
            if (!fallback) {
                panel.addressLetter = QString::fromLatin1(step.letter);
                bar.setPanelText(QStringLiteral("COM"), QStringLiteral(" COM:%1 ").arg(port));
            }
            if (askNumber(panel, step.command)) {
                m_ctx.settings.setValue(SettingsKeys::AddrPanel, panel.addressLetter);
                bar.setScanProgress(-1, PortCount);
                return panel;
            }
        }
    }
    bar.setScanProgress(-1, PortCount);
    return panel;
}

PanelIdentity Discovery::CompletePanelIdentity(PanelIdentity panel)
{
    if (panel.runKind.isEmpty())
        panel.runKind = panel.kindCode();
    return ReadPanelVersions(std::move(panel));
}

PanelIdentity Discovery::ReadPanelVersions(PanelIdentity panel)
{
    if (panel.addressLetter == QLatin1String("L") && panel.lottoVersion.isEmpty()) {
        panel.lottoVersion = askPayload(PanelCommands::SLVE);
        panel.supeVersion = askPayload(PanelCommands::SJVE);
    }
    if ((panel.addressLetter == QLatin1String("J") || panel.addressLetter == QLatin1String("L")) &&
        panel.supeVersion.isEmpty())
        panel.supeVersion = askPayload(PanelCommands::SJVE);
    return panel;
}

PanelIdentity Discovery::AskSupeVersion(PanelIdentity panel)
{
    if (!panel.addressLetter.isEmpty() && panel.supeVersion.isEmpty())
        panel.supeVersion = askPayload(PanelCommands::SJVE);
    return panel;
}
