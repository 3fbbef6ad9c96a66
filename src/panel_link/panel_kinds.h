#pragma once

#include "panel_link/panel_commands.h"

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
    bool runEstr;
    bool runRita;
    SupeUpdate runSupe;
    bool historyWN; // "SLWNE"
    bool historyWZ; // "SLWZE", after "SLWNE" when both
    bool endRowWY00E;
    int amountWidth;
    bool quickCheckSPE; // panels without letter: quick check asks "SPE" instead of "SRPRE"
};

inline const std::array<PanelKind, 10> &panelKindTable()
{
    static const std::array<PanelKind, 10> table = {{
        {"01", "Estr Rita", true, true, SupeUpdate::Never, false, false, false, 10, false},
        {"02", "Estr", true, false, SupeUpdate::Never, false, false, false, 10, false},
        {"03", "Supe", false, false, SupeUpdate::Always, false, false, false, 10, true},
        {"04", "Estr Rita", true, true, SupeUpdate::Never, true, false, false, 10, false},
        {"05", "Estr Rita Supe", true, true, SupeUpdate::IfVersionKnown, false, true, true, 10, true},
        {"06", "Estr Rita", true, true, SupeUpdate::Never, true, true, true, 10, false},
        {"35", "Estr Rita Supe", true, true, SupeUpdate::IfVersionKnown, false, true, true, 10, false},
        {"36", "Estr Rita Supe", true, true, SupeUpdate::IfVersionKnown, true, true, true, 10, false},
        {"40", "Supe", false, false, SupeUpdate::Always, false, false, false, 11, false},
        {"45", "Estr Rita Supe", true, true, SupeUpdate::IfVersionKnown, true, true, true, 11, false},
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
