#include "content/draw_reply.h"
#include "content/lotto_tables.h"
#include "content/row_builders.h"
#include "content/send_rows.h"
#include "content/updaters.h"
#include "content/wheels.h"

#include "core/data_texts.h"
#include "core/dialogs.h"
#include "core/panel_link_api.h"
#include "core/progress_log.h"
#include "protocol/panel_commands.h"
#include "protocol/panel_kinds.h"

namespace {
const QString estrFailure = QStringLiteral("Impossibile completare l'aggiornamento del pannello Estrazioni");
const QString estrTag = QStringLiteral("Estr");
const QString crlf = QStringLiteral("\r\n");

QString kindCode(const UpdaterContext &ctx)
{
    return ctx.panel.kindCode();
}
} // namespace

void StoreDrawHistory(UpdaterContext &ctx)
{
    ctx.log.append(QStringLiteral("memorizzazione estrazione nello storico...") + crlf);
    // The panel's answers to the history commands tell nothing we could act on.
    for (const HistoryCommand &history : historyCommands(kindCode(ctx)))
        ctx.link.Transact(history.command, history.timeoutMs);
}

QString SendDrawRows(UpdaterContext &ctx, QStringList &rows, int wheelCount)
{
    ctx.log.append(QStringLiteral("invio estrazione attuale in corso "));
    const int last = wheelCount + 1;
    if (rows.size() <= last)
        rows.resize(last + 1);
    if (endRowIsWY00E(kindCode(ctx)))
        rows[last] = BuildEndRowWY00E(ctx.panel.addressLetter);
    const QString stopped = SendRows::sendCommands(ctx, SendRows::tableRows(rows, 0, last),
                                                   PanelCommands::LottoRowTimeoutMs, estrFailure, estrTag);
    ctx.log.append(crlf);
    return stopped;
}

UpdateResult UpdateEstr(UpdaterContext &ctx, const QString &estrText, SameDraw same)
{
    EstrTable table = ReadEstrTable(estrText, ctx.panel.addressLetter);
    if (table.dateRefused) {
        for (const QString &code : table.refusedWheels)
            ctx.dialogs.messageBox(insufficientDataMessage(code));
        ctx.dialogs.messageBox(QStringLiteral("ERRORE: formato data non riconosciuto!"));
        return {UpdateOutcome::Failed, QStringLiteral("formato data non riconosciuto")};
    }
    const SendRows::TableStart start = SendRows::startTable(
        ctx, {table.found, table.refusedWheels, table.firstBadRow, table.rows}, estrFailure, estrTag);
    if (start.ended)
        return *start.ended;
    const QString &refusedWheel = start.refusedWheel;

    const QString queryReply =
        ctx.link.Transact(PanelCommands::SLRDE, PanelCommands::LottoDrawQueryTimeoutMs);
    if (const QString late = SendRows::leaveIfOutOfStep(ctx); !late.isEmpty())
        return {UpdateOutcome::Failed, late};
    const PanelDraw panel = ParseLottoDrawReply(queryReply);
    SendRows::logDraws(ctx, QStringLiteral("Lotto"), panel, table.draw, table.day, table.month);
    if (SendRows::leaveIfShown(ctx, same == SameDraw::Skip, panel, QStringLiteral("Estrazione del Lotto"),
                               table.draw, table.day, table.month))
        return {UpdateOutcome::AlreadyShown};

    UpdateResult result{UpdateOutcome::NotNeeded};
    switch (decideDraw(panel.draw, table.draw, table.month)) {
    case DrawDecision::StoreAndWrite:
        StoreDrawHistory(ctx);
        [[fallthrough]];
    case DrawDecision::Rewrite: {
        result.wrote = true;
        const QString stopped = SendDrawRows(ctx, table.rows, Wheels::count);
        result.outcome = stopped.isEmpty() ? UpdateOutcome::Written : UpdateOutcome::Failed;
        result.reason = stopped;
        break;
    }
    case DrawDecision::Nothing:
        break;
    }
    ctx.link.ClosePort();
    if (result.reason.isEmpty() && !refusedWheel.isEmpty()) {
        result.outcome = UpdateOutcome::Failed;
        result.reason = refusedWheel;
    }
    return result;
}

UpdateResult UpdateEstrStep(UpdaterContext &ctx, const DataSetStep &step)
{
    return UpdateEstr(ctx, step.texts.estr, step.same);
}

QString lottoDrawOf(const DataTexts &texts)
{
    const EstrTable table = ReadEstrTable(texts.estr, QString());
    return SendRows::drawName(table.draw, table.day, table.month);
}
