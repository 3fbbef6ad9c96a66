#include "content/draw_reply.h"
#include "content/send_rows.h"
#include "content/supe_body.h"
#include "content/updaters.h"

#include "panel_link/panel_commands.h"
#include "panel_link/panel_kinds.h"
#include "platform/debug_texts.h"
#include "platform/panel_link_api.h"
#include "platform/program_state.h"
#include "platform/progress_log.h"
#include "platform/quib_context.h"

namespace {
const QString supeFailure =
    QStringLiteral("Impossibile completare l'aggiornamento del pannello Superenalotto");
const QString crlf = QStringLiteral("\r\n");
} // namespace

UpdateOutcome UpdateSupe(QuibContext &ctx, const QString &kindCode)
{
    const SupeData data = ReadSupeData(ctx.dbg.text(DebugBox::rtfSupe));
    if (!data.found)
        return UpdateOutcome::NothingToDo;
    const QString letter = SupeLetter(ctx.state.gstrAddrPanel);
    const SupeLayout layout = supeLayoutFor(ctx.state.gstrSupeVersion);
    const QString body = BuildSupeBody(data, layout, amountWidth(kindCode));
    const QString closing = supeClosingCommand(letter);
    if (SendRows::listingOnly(ctx)) {
        SendRows::listLines(ctx, {body, closing});
        return UpdateOutcome::Listed;
    }
    if (!ctx.link.OpenPort())
        return UpdateOutcome::Failed;

    const PanelDraw panel =
        ParseSupeDrawReply(ctx.link.Transact(supeDrawQuery(layout), PanelCommands::DrawQueryTimeoutMs));
    SendRows::logDraws(ctx, QStringLiteral("Superenalotto"), panel, data.draw, data.day, data.month);

    QList<SendRows::NumberedCommand> commands;
    const DrawDecision decision = decideDraw(panel.draw, data.draw, data.month);
    if (decision == DrawDecision::StoreAndWrite) {
        ctx.log.append(QStringLiteral("Aggiornamento Superenalotto con memorizzazione...") + crlf);
        commands.append({1, supeStoreCommand(letter, body)});
    } else if (decision == DrawDecision::Rewrite) {
        ctx.log.append(QStringLiteral("Aggiornamento Superenalotto senza memorizzazione...") + crlf);
        commands.append({1, supeRewriteCommand(letter, body)});
    }
    commands.append({2, closing});
    const bool written = SendRows::sendCommands(ctx, commands, supeFailure, QString());
    ctx.log.append(crlf);
    ctx.link.ClosePort();
    if (!written)
        return UpdateOutcome::Failed;
    return decision == DrawDecision::Nothing ? UpdateOutcome::NotNeeded : UpdateOutcome::Written;
}
