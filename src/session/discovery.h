#pragma once

// Original names (FindPanel, AskPanel, CompletePanelIdentity, ReadPanelVersions): the code does
// what the original program's did, so it keeps them; our own helpers are in Qt style
// (CONTRIBUTING, "Two kinds of names").

#include <QString>

#include "core/panel_identity.h"
#include "core/quib_context.h"
#include "core/status_bar.h"
#include "session/port_search.h"

class IDebugTexts;
class IPanelLink;
class SettingsStore;

// What discovery uses: the reply fields and the simulator switch, the link, the status bar's
// "COM" panel and the setting "AddrPanel".
struct DiscoveryContext
{
    explicit DiscoveryContext(const QuibContext &ctx)
        : dbg(ctx.dbg), link(ctx.link), bar(ctx.status.bar()), settings(ctx.settings)
    {
    }
    IDebugTexts &dbg;
    IPanelLink &link;
    IStatusBar &bar;
    SettingsStore &settings;
};

// Finds the panel (quick check at the remembered port, then COM1 to COM15 side by side, with
// the answer the one-by-one scan would give), reads its
// number and the versions of its sections. Every identification command goes through
// AskPanel, so the debug window's simulator can stand in for the panel. Each step starts
// from the identity the last one (or the last session) left and returns it, completed; a
// search that finds nothing returns where it stopped (port 15, no letter, no number).
class Discovery
{
public:
    explicit Discovery(const DiscoveryContext &ctx);
    explicit Discovery(const QuibContext &ctx) : Discovery(DiscoveryContext(ctx)) {}

    QString AskPanel(const QString &command);
    PanelIdentity FindPanel(PanelIdentity panel);
    PanelIdentity CompletePanelIdentity(PanelIdentity panel);
    // The versions not yet known, for the panel's letter.
    PanelIdentity ReadPanelVersions(PanelIdentity panel);
    // One more "SJVE" for a section that has not told its version; a panel without a letter
    // is never asked.
    PanelIdentity AskSupeVersion(PanelIdentity panel);

    static constexpr int PortCount = 15;

private:
    // The payload of the reply to an identification command, by its row's marker.
    QString askPayload(const QString &command);
    bool quickCheck(PanelIdentity &panel);
    // The scan as specified, one port and one trial after the other.
    PanelIdentity scanOneByOne(PanelIdentity panel);
    bool askNumber(PanelIdentity &panel, const QString &command);
    bool askNumberWithFallback(PanelIdentity &panel, const QString &command, const QString &fallback);

    DiscoveryContext m_ctx;
};
