#pragma once

#include <QString>

#include "core/quib_context.h"
#include "core/status_bar.h"

class IDebugTexts;
class IPanelLink;
class SettingsStore;
struct ProgramState;

// What discovery uses: the state it fills, the reply fields and the simulator switch, the
// link, the status bar's "COM" panel and the setting "AddrPanel".
struct DiscoveryContext
{
    DiscoveryContext(const QuibContext &ctx)
        : state(ctx.state), dbg(ctx.dbg), link(ctx.link), bar(ctx.status.bar()), settings(ctx.settings)
    {
    }
    ProgramState &state;
    IDebugTexts &dbg;
    IPanelLink &link;
    IStatusBar &bar;
    SettingsStore &settings;
};

// The payload of an identification reply of the form marker, payload, "OK" ("P05OK" with
// marker 'P' gives "05"); "" for any other reply, which answers no identification command
// of that kind: a refusal, a time-out, "NO_COM", or a late reply to another command.
QString IdentificationPayload(const QString &reply, QChar marker);

// Finds the panel (quick check at the remembered port, then COM1 to COM15), reads its
// number and the versions of its sections. Every identification command goes through
// AskPanel, so the debug window's simulator can stand in for the panel.
class Discovery
{
public:
    explicit Discovery(const DiscoveryContext &ctx);

    QString AskPanel(const QString &command);
    void FindPanel();
    void CompletePanelIdentity();
    void ReadPanelVersions();

    static constexpr int PortCount = 15;

private:
    // The payload of the reply to an identification command, by its row's marker.
    QString askPayload(const QString &command);
    bool quickCheck();
    bool askNumber(const QString &command);
    bool askNumberWithFallback(const QString &command, const QString &fallback);

    DiscoveryContext m_ctx;
};
