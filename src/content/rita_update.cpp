#include "content/lotto_tables.h"
#include "content/row_builders.h"
#include "content/send_rows.h"
#include "content/updaters.h"

#include "core/data_texts.h"
#include "core/dialogs.h"
#include "core/panel_link_api.h"
#include "core/progress_log.h"
#include "protocol/panel_commands.h"

namespace {
const QString ritaFailure = QStringLiteral("Impossibile completare l'aggiornamento del pannello Ritardatari");
const QString ritaTag = QStringLiteral("Rita");
} // namespace

UpdateResult UpdateRita(UpdaterContext &ctx, const QString &ritaText)
{
    const RitaTable table = ReadRitaTable(ritaText, ctx.panel.addressLetter);
    const int last = RowTableSize - 1;
    const SendRows::TableStart start = SendRows::startTable(
        ctx, {table.found, table.refusedWheels, table.firstBadRow, table.rows.mid(1)}, ritaFailure, ritaTag);
    if (start.ended)
        return *start.ended;
    const QString stopped = SendRows::sendCommands(ctx, SendRows::tableRows(table.rows, 1, last),
                                                   PanelCommands::LateRowTimeoutMs, ritaFailure, ritaTag);
    ctx.log.append(QStringLiteral("\r\n"));
    ctx.link.ClosePort();
    const QString reason = stopped.isEmpty() ? start.refusedWheel : stopped;
    return {reason.isEmpty() ? UpdateOutcome::Written : UpdateOutcome::Failed, reason, true};
}

UpdateResult UpdateRitaStep(UpdaterContext &ctx, const DataSetStep &step)
{
    // The late numbers come with the draw: left alone only with it, and only when their own
    // last write of that draw was whole.
    if (step.same == SameDraw::Skip && step.alreadyShown.contains(QStringLiteral("Estr"))) {
        SendRows::logAlreadyShown(ctx.log, QStringLiteral("Ritardatari del concorso"), step.draw);
        return {UpdateOutcome::AlreadyShown};
    }
    return UpdateRita(ctx, step.texts.rita);
}
