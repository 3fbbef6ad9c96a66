#include "content/lotto_tables.h"
#include "content/row_builders.h"
#include "content/send_rows.h"
#include "content/updaters.h"

#include "core/dialogs.h"
#include "core/panel_link_api.h"
#include "core/progress_log.h"

namespace {
const QString ritaFailure = QStringLiteral("Impossibile completare l'aggiornamento del pannello Ritardatari");
const QString ritaTag = QStringLiteral("Rita");
} // namespace

UpdateResult UpdateRita(UpdaterContext &ctx, const QString &ritaText)
{
    const RitaTable table = ReadRitaTable(ritaText, ctx.panel.addressLetter);
    for (const QString &code : table.refusedWheels)
        ctx.dialogs.messageBox(insufficientDataMessage(code));
    if (!table.found)
        return {UpdateOutcome::NothingToDo};
    // A wheel whose list was refused was reported, even when a later line replaced it.
    const QString refusedWheel =
        table.refusedWheels.isEmpty()
            ? QString()
            : QStringLiteral("dati insufficienti sulla ruota n.") + table.refusedWheels.first();
    const int last = RowTableSize - 1;
    if (SendRows::listingOnly(ctx)) {
        SendRows::listLines(ctx, table.rows.mid(1));
        if (refusedWheel.isEmpty())
            return {UpdateOutcome::Listed};
        return {UpdateOutcome::Failed, refusedWheel};
    }
    // Half a table of late numbers would mix two days on the panel: send nothing.
    if (table.firstBadRow >= 0) {
        SendRows::reportRefusedRow(ctx, table.firstBadRow, ritaFailure, ritaTag);
        ctx.log.append(QStringLiteral("\r\n"));
        return {UpdateOutcome::Failed, SendRows::badDataReason(table.firstBadRow)};
    }
    if (const QString noPort = SendRows::openPort(ctx); !noPort.isEmpty())
        return {UpdateOutcome::Failed, noPort};
    const QString stopped =
        SendRows::sendCommands(ctx, SendRows::tableRows(table.rows, 1, last), ritaFailure, ritaTag);
    ctx.log.append(QStringLiteral("\r\n"));
    ctx.link.ClosePort();
    const QString reason = stopped.isEmpty() ? refusedWheel : stopped;
    return {reason.isEmpty() ? UpdateOutcome::Written : UpdateOutcome::Failed, reason, true};
}
