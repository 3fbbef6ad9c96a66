#pragma once

#include "protocol/panel_commands.h"

#include <QList>
#include <QString>

#include <span>

// The panel kinds: the first two characters of the panel number decide the updaters (and so
// the data requests, core/data_sets.h), the history commands, the end row and the amount
// width. Every subsystem asks this one table.
enum class SupeUpdate { Never, Always, IfVersionKnown };

struct PanelKind
{
    const char *code;
    bool runEstr = false;
    bool runRita = false;
    SupeUpdate runSupe = SupeUpdate::Never;
    bool historyWN = false;   // "SLWNE"
    bool historyWZ = false;   // "SLWZE", after "SLWNE" when both
    bool endRowWY00E = false; // the draw's end row is "S" ADDR "WY00E" instead of "S" ADDR "WME"
    int amountWidth = 10;
    bool quickCheckSPE = false; // panels without letter: quick check asks "SPE" instead of "SRPRE"
};

inline std::span<const PanelKind> panelKindTable()
{
    using enum SupeUpdate;
    static const PanelKind table[] = {
        {.code = "01", .runEstr = true, .runRita = true},
        {.code = "02", .runEstr = true},
        {.code = "03", .runSupe = Always, .quickCheckSPE = true},
        {.code = "04", .runEstr = true, .runRita = true, .historyWN = true},
        {.code = "05",
         .runEstr = true,
         .runRita = true,
         .runSupe = IfVersionKnown,
         .historyWZ = true,
         .endRowWY00E = true,
         .quickCheckSPE = true},
        {.code = "06",
         .runEstr = true,
         .runRita = true,
         .historyWN = true,
         .historyWZ = true,
         .endRowWY00E = true},
        {.code = "35",
         .runEstr = true,
         .runRita = true,
         .runSupe = IfVersionKnown,
         .historyWZ = true,
         .endRowWY00E = true},
        {.code = "36",
         .runEstr = true,
         .runRita = true,
         .runSupe = IfVersionKnown,
         .historyWN = true,
         .historyWZ = true,
         .endRowWY00E = true},
        {.code = "40", .runSupe = Always, .amountWidth = 11},
        {.code = "45",
         .runEstr = true,
         .runRita = true,
         .runSupe = IfVersionKnown,
         .historyWN = true,
         .historyWZ = true,
         .endRowWY00E = true,
         .amountWidth = 11},
    };
    return table;
}

// nullptr for a code that is not in the table.
inline const PanelKind *findPanelKind(const QString &kindCode)
{
    for (const PanelKind &kind : panelKindTable())
        if (kindCode == QLatin1String(kind.code))
            return &kind;
    return nullptr;
}

struct HistoryCommand
{
    QString command;
    int timeoutMs;
};

inline QList<HistoryCommand> historyCommands(const QString &kindCode)
{
    QList<HistoryCommand> commands;
    if (const PanelKind *kind = findPanelKind(kindCode)) {
        if (kind->historyWN)
            commands.append({PanelCommands::SLWNE, PanelCommands::HistoryWNTimeoutMs});
        if (kind->historyWZ)
            commands.append({PanelCommands::SLWZE, PanelCommands::HistoryWZTimeoutMs});
    }
    return commands;
}

inline bool endRowIsWY00E(const QString &kindCode)
{
    const PanelKind *kind = findPanelKind(kindCode);
    return kind && kind->endRowWY00E;
}

inline int amountWidth(const QString &kindCode)
{
    const PanelKind *kind = findPanelKind(kindCode);
    return kind ? kind->amountWidth : 10;
}

inline bool quickCheckUsesSPE(const QString &runKind)
{
    const PanelKind *kind = findPanelKind(runKind);
    return kind && kind->quickCheckSPE;
}
