#include "content/send_rows.h"

#include "content/draw_reply.h"
#include "content/numbers.h"
#include "content/row_builders.h"
#include "content/updaters.h"

#include "core/debug_texts.h"
#include "core/dialogs.h"
#include "core/panel_link_api.h"
#include "core/progress_log.h"
#include "protocol/panel_commands.h"

namespace {
const QString crlf = QStringLiteral("\r\n");

QString rowNumber(int row)
{
    return QLatin1Char(' ') + QString::number(row);
}
} // namespace

namespace SendRows {

QString openPort(UpdaterContext &ctx)
{
    if (ctx.link.OpenPort())
        return QString();
    const QString port = QStringLiteral("COM") + QString::number(ctx.panel.port);
    ctx.log.append(QStringLiteral("Impossibile aprire la porta ") + port +
                   QStringLiteral(": nessun dato inviato.") + crlf);
    return QStringLiteral("porta ") + port + QStringLiteral(" non apribile");
}

bool listingOnly(const UpdaterContext &ctx)
{
    return ctx.debug.listingOnly();
}

void listLines(UpdaterContext &ctx, const QStringList &lines)
{
    ctx.log.append(QStringLiteral("(scrivo qui anziché sul pannello)") + crlf);
    for (const QString &line : lines)
        ctx.log.append(line + crlf);
}

void reportRefusedRow(UpdaterContext &ctx, int row, const QString &boxText, const QString &dbgTag)
{
    ctx.log.append(QStringLiteral("Errore alla riga ") + rowNumber(row));
    ctx.dialogs.messageBox(boxText);
    if (!dbgTag.isEmpty())
        ctx.dbg.append(DebugBox::rtfDbg,
                       dbgTag + QStringLiteral(": scrittura riga ") + rowNumber(row) + crlf);
}

QString badDataReason(int row)
{
    return QStringLiteral("dati non validi alla riga ") + QString::number(row);
}

QString sendCommands(UpdaterContext &ctx, const QList<NumberedCommand> &commands, int timeoutMs,
                     const QString &boxText, const QString &dbgTag)
{
    for (const NumberedCommand &c : commands) {
        const QString reply = ctx.link.Transact(c.command, timeoutMs);
        if (ctx.link.outOfStep())
            return outOfStepReason(); // the session starts again; the panel refused nothing
        if (reply.contains(QLatin1String("OK"))) {
            ctx.log.append(QStringLiteral("."));
            continue;
        }
        const QString row = QStringLiteral("riga ") + QString::number(c.row);
        if (ctx.link.isCancelled()) {
            // The program is ending: the panel did not refuse anything.
            ctx.log.append(QStringLiteral("interrotto alla riga ") + rowNumber(c.row));
            return QStringLiteral("interrotto alla ") + row;
        }
        reportRefusedRow(ctx, c.row, boxText, dbgTag);
        return row + (reply.isEmpty() ? QStringLiteral(" senza risposta dal pannello")
                                      : QStringLiteral(" rifiutata dal pannello"));
    }
    return QString();
}

QString outOfStepReason()
{
    return QStringLiteral("risposte del pannello fuori passo");
}

QString leaveIfOutOfStep(UpdaterContext &ctx)
{
    if (!ctx.link.outOfStep())
        return QString();
    ctx.link.ClosePort();
    return outOfStepReason();
}

void logDraws(UpdaterContext &ctx, const QString &section, const PanelDraw &panel, const QString &draw,
              const QString &day, const QString &month)
{
    ctx.log.append(QStringLiteral("Concorso sul pannello ") + section + QStringLiteral(": ") +
                   drawName(panel.draw, panel.day, panel.month) + crlf);
    ctx.log.append(QStringLiteral("Dati prelevati del concorso ") + drawName(draw, day, month) + crlf);
}

QString drawName(const QString &draw, const QString &day, const QString &month)
{
    return QStringLiteral("N°") + draw + QStringLiteral(" del ") + day + QLatin1Char('/') + month;
}

void logAlreadyShown(IProgressLog &log, const QString &what, const QString &drawName)
{
    log.append(what + QLatin1Char(' ') + drawName + QStringLiteral(" già sul pannello: nulla da inviare.") +
               crlf);
}

bool leaveIfShown(UpdaterContext &ctx, bool onlyIfNew, const PanelDraw &panel, const QString &what,
                  const QString &draw, const QString &day, const QString &month)
{
    const bool shown = onlyIfNew && !panel.draw.isEmpty() && Numbers::compareLeading(panel.draw, draw) == 0 &&
                       Numbers::compareLeading(panel.day, day) == 0 &&
                       Numbers::compareLeading(panel.month, month) == 0;
    if (!shown)
        return false;
    logAlreadyShown(ctx.log, what, drawName(draw, day, month));
    ctx.link.ClosePort();
    return true;
}

TableStart startTable(UpdaterContext &ctx, const TableFacts &table, const QString &boxText,
                      const QString &dbgTag)
{
    TableStart start;
    for (const QString &code : table.refusedWheels)
        ctx.dialogs.messageBox(insufficientDataMessage(code));
    if (!table.found) {
        start.ended = UpdateResult(UpdateOutcome::NothingToDo);
        return start;
    }
    // A wheel whose list was refused was reported, even when a later line replaced it.
    if (!table.refusedWheels.isEmpty())
        start.refusedWheel =
            QStringLiteral("dati insufficienti sulla ruota n.") + table.refusedWheels.first();
    if (listingOnly(ctx)) {
        listLines(ctx, table.listed);
        start.ended = start.refusedWheel.isEmpty() ? UpdateResult(UpdateOutcome::Listed)
                                                   : UpdateResult(UpdateOutcome::Failed, start.refusedWheel);
        return start;
    }
    // Half a table would show new data beside old, or archive a draw that could not be
    // replaced: send nothing at all.
    if (table.firstBadRow >= 0) {
        reportRefusedRow(ctx, table.firstBadRow, boxText, dbgTag);
        ctx.log.append(crlf);
        start.ended = UpdateResult(UpdateOutcome::Failed, badDataReason(table.firstBadRow));
        return start;
    }
    if (const QString noPort = openPort(ctx); !noPort.isEmpty())
        start.ended = UpdateResult(UpdateOutcome::Failed, noPort);
    return start;
}

QList<NumberedCommand> tableRows(const QStringList &rows, int first, int last)
{
    QList<NumberedCommand> commands;
    for (int i = first; i <= last; ++i)
        commands.append({i, rows.value(i)});
    return commands;
}

} // namespace SendRows
