#pragma once

// Original names (UpdateEstr, UpdateRita, UpdateSupe, StoreDrawHistory, SendDrawRows): the code
// does what the original program's did, so it keeps them; our own helpers are in Qt style
// (CONTRIBUTING, "Two kinds of names").

#include "core/data_set_parts.h"
#include "core/debug_flags.h"
#include "core/panel_identity.h"

#include <QString>
#include <QStringList>

#include <functional>

class IDebugTexts;
class IDialogs;
class IPanelLink;
class IProgressLog;

// What an updater uses, and nothing else: the panel's address, kind and firmware, the debug
// flags, the progress log, its message boxes, the debug log and the link to the panel.
struct UpdaterContext
{
    PanelIdentity panel;
    DebugFlags debug;
    IProgressLog &log;
    IDialogs &dialogs;
    IDebugTexts &dbg; // only its debug log, rtfDbg
    IPanelLink &link;
};

// How an updater ended, for callers that want to know (the windows ignore it).
enum class UpdateOutcome {
    NothingToDo,  // nothing recognised in the text
    Listed,       // debug mode with writing off: the commands went to the progress log
    Written,      // every command acknowledged
    NotNeeded,    // the panel is already newer; what was sent was acknowledged
    AlreadyShown, // only when asked: the panel shows this very draw, nothing was sent for it
    Failed,       // refused or incomplete data, a refused row, or the port could not be opened
};

// How an updater ended and, when it failed, why, in a few words the shop owner is told
// ("riga 5 rifiutata dal pannello").
struct UpdateResult
{
    UpdateResult(UpdateOutcome o = UpdateOutcome::NothingToDo, QString why = {}, bool wroteSome = false)
        : outcome(o), reason(std::move(why)), wrote(wroteSome)
    {
    }
    UpdateOutcome outcome;
    QString reason;
    // Whether a write command went out: a failure after it may have left the panel mixed.
    bool wrote;

    friend bool operator==(const UpdateResult &result, UpdateOutcome outcome)
    {
        return result.outcome == outcome;
    }
};

// Whether a draw the panel already shows is written again (as always) or left alone.
enum class SameDraw { Rewrite, Skip };

struct DataTexts;

// What the session hands a data set's updater (its row's `updater`, core/data_sets.h).
struct DataSetStep
{
    const DataTexts &texts; // the session's; each updater reads its own
    SameDraw same;
    const QString &draw;             // the data set's draw, as its row names it
    const QStringList &alreadyShown; // the data sets this session found on the panel so far
    // Asks the Superenalotto section's version, when identification left it unknown; the
    // context's panel holds the answer, if any.
    const std::function<void(UpdaterContext &ctx)> &askSupeVersion;
};

// The Lotto draw results from their data text.
UpdateResult UpdateEstr(UpdaterContext &ctx, const QString &estrText, SameDraw same = SameDraw::Rewrite);
// The history-store commands of the panel's kind, before a newer draw is written.
void StoreDrawHistory(UpdaterContext &ctx);
// Writes rows 0 to wheelCount + 1 of the draw table, replacing the end row for the kinds
// that take "WY00E"; why it stopped, empty when every row was acknowledged.
QString SendDrawRows(UpdaterContext &ctx, QStringList &rows, int wheelCount);

// The Lotto late numbers from their data text.
UpdateResult UpdateRita(UpdaterContext &ctx, const QString &ritaText);

// The Superenalotto results from their data text, for a panel of the given kind code.
UpdateResult UpdateSupe(UpdaterContext &ctx, const QString &supeText, const QString &kindCode,
                        SameDraw same = SameDraw::Rewrite);
