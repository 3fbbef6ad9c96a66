#pragma once

#include <QString>

struct QuibContext;

// Finds the panel (quick check at the remembered port, then COM1 to COM15), reads its
// number and the versions of its sections. Every identification command goes through
// AskPanel, so the debug window's simulator can stand in for the panel.
class Discovery
{
public:
    explicit Discovery(QuibContext &ctx);

    QString AskPanel(const QString &command);
    void FindPanel();
    void CompletePanelIdentity();
    void ReadPanelVersions();

    static constexpr int PortCount = 15;

private:
    bool quickCheck();
    bool askNumber(const QString &command);
    bool askNumberWithFallback(const QString &command, const QString &fallback);

    QuibContext &m_ctx;
};
