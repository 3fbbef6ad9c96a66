#pragma once

#include "protocol/panel_commands.h"

#include <QString>
#include <QStringList>

#include <array>

// The panel kinds: the first two characters of the panel number decide the data
// requests, the updaters, the history commands, the end row and the amount width.
// Every subsystem asks this one table.
enum class SupeUpdate { Never, Always, IfVersionKnown };

struct PanelKind
{
    const char *code;
    const char *requests; // data-set words, blank-separated; "MSG" is always added last
    bool runEstr = false;
    bool runRita = false;
    SupeUpdate runSupe = SupeUpdate::Never;
    bool historyWN = false;   // "SLWNE"
    bool historyWZ = false;   // "SLWZE", after "SLWNE" when both
    bool endRowWY00E = false; // the draw's end row is "S" ADDR "WY00E" instead of "S" ADDR "WME"
    int amountWidth = 10;
    bool quickCheckSPE = false; // panels without letter: quick check asks "SPE" instead of "SRPRE"
};

inline const std::array<PanelKind, 10> &panelKindTable()
{
    using enum SupeUpdate;
    static const std::array<PanelKind, 10> table = {{
        {.code = "01", .requests = "Estr Rita", .runEstr = true, .runRita = true},
        {.code = "02", .requests = "Estr", .runEstr = true},
        {.code = "03", .requests = "Supe", .runSupe = Always, .quickCheckSPE = true},
        {.code = "04", .requests = "Estr Rita", .runEstr = true, .runRita = true, .historyWN = true},
        {.code = "05",
         .requests = "Estr Rita Supe",
         .runEstr = true,
         .runRita = true,
         .runSupe = IfVersionKnown,
         .historyWZ = true,
         .endRowWY00E = true,
         .quickCheckSPE = true},
        {.code = "06",
         .requests = "Estr Rita",
         .runEstr = true,
         .runRita = true,
         .historyWN = true,
         .historyWZ = true,
         .endRowWY00E = true},
        {.code = "35",
         .requests = "Estr Rita Supe",
         .runEstr = true,
         .runRita = true,
         .runSupe = IfVersionKnown,
         .historyWZ = true,
         .endRowWY00E = true},
        {.code = "36",
         .requests = "Estr Rita Supe",
         .runEstr = true,
         .runRita = true,
         .runSupe = IfVersionKnown,
         .historyWN = true,
         .historyWZ = true,
         .endRowWY00E = true},
        {.code = "40", .requests = "Supe", .runSupe = Always, .amountWidth = 11},
        {.code = "45",
         .requests = "Estr Rita Supe",
         .runEstr = true,
         .runRita = true,
         .runSupe = IfVersionKnown,
         .historyWN = true,
         .historyWZ = true,
         .endRowWY00E = true,
         .amountWidth = 11},
    }};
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

// The request words for a kind, in order, "MSG" last (only "MSG" for unknown kinds).
inline QStringList dataRequestWords(const QString &kindCode)
{
    QStringList words;
    if (const PanelKind *kind = findPanelKind(kindCode))
        words = QString::fromLatin1(kind->requests).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    words << QStringLiteral("MSG");
    return words;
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
