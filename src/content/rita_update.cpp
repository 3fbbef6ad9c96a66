#include "content/lotto_tables.h"
#include "content/row_builders.h"
#include "content/send_rows.h"
#include "content/updaters.h"

#include "core/dialogs.h"
#include "core/panel_link_api.h"
#include "core/program_state.h"
#include "core/progress_log.h"

namespace {
const QString ritaFailure = QStringLiteral("Impossibile completare l'aggiornamento del pannello Ritardatari");
const QString ritaTag = QStringLiteral("Rita");
} // namespace

UpdateOutcome UpdateRita(UpdaterContext &ctx, const QString &ritaText)
{
    const RitaTable table = ReadRitaTable(ritaText, ctx.state.gstrAddrPanel);
    for (const QString &code : table.refusedWheels)
        ctx.dialogs.messageBox(insufficientDataMessage(code));
    if (!table.found)
        return UpdateOutcome::NothingToDo;
    const int last = RowTableSize - 1;
    if (SendRows::listingOnly(ctx)) {
        SendRows::listLines(ctx, table.rows.mid(1));
        // A wheel the builder refused was a reported failure even if nothing is sent.
        return table.refusedWheels.isEmpty() ? UpdateOutcome::Listed : UpdateOutcome::Failed;
    }
    // Half a table of late numbers would mix two days on the panel: send nothing.
    if (table.firstBadRow >= 0) {
        SendRows::reportRefusedRow(ctx, table.firstBadRow, ritaFailure, ritaTag);
        ctx.log.append(QStringLiteral("\r\n"));
        return UpdateOutcome::Failed;
    }
    if (!SendRows::openPort(ctx))
        return UpdateOutcome::Failed;
    const bool written =
        SendRows::sendCommands(ctx, SendRows::tableRows(table.rows, 1, last), ritaFailure, ritaTag);
    ctx.log.append(QStringLiteral("\r\n"));
    ctx.link.ClosePort();
    // A wheel whose list was refused was reported, even when a later line replaced it.
    return written && table.refusedWheels.isEmpty() ? UpdateOutcome::Written : UpdateOutcome::Failed;
}
