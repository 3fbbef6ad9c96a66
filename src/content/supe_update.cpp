#include "content/draw_reply.h"
#include "content/row_builders.h"
#include "content/send_rows.h"
#include "content/supe_body.h"
#include "content/updaters.h"

#include "core/data_texts.h"
#include "core/panel_link_api.h"
#include "core/progress_log.h"
#include "protocol/panel_commands.h"
#include "protocol/panel_kinds.h"

namespace {
const QString supeFailure =
    QStringLiteral("Impossibile completare l'aggiornamento del pannello Superenalotto");
const QString crlf = QStringLiteral("\r\n");
// What the user is told a refused command was.
constexpr int DataCommandPosition = 1;
constexpr int ClosingCommandPosition = 2;
} // namespace

UpdateResult UpdateSupe(UpdaterContext &ctx, const QString &supeText, const QString &kindCode, SameDraw same)
{
    const SupeData data = ReadSupeData(supeText);
    if (!data.found)
        return {UpdateOutcome::NothingToDo};
    const QString letter = SupeLetter(ctx.panel.addressLetter);
    const SupeLayout layout = supeLayoutFor(ctx.panel.supeVersion);
    const QString body = BuildSupeBody(data, layout, amountWidth(kindCode));
    const QString closing = BuildEndRow(letter);
    if (SendRows::listingOnly(ctx)) {
        SendRows::listLines(ctx, {body, closing});
        return {UpdateOutcome::Listed};
    }
    // Half a Superenalotto draw on the panel is worse than the old one: send nothing.
    if (const QString missing = SupeMissingKey(data, layout); !missing.isEmpty() && !ctx.debug.localTexts) {
        SendRows::reportRefusedRow(ctx, DataCommandPosition, supeFailure, QString());
        ctx.log.append(crlf);
        return {UpdateOutcome::Failed, QStringLiteral("dati incompleti: manca ") + missing};
    }
    if (!SupeFieldsComplete(data, layout)) {
        SendRows::reportRefusedRow(ctx, DataCommandPosition, supeFailure, QString());
        ctx.log.append(crlf);
        return {UpdateOutcome::Failed, SendRows::badDataReason(DataCommandPosition)};
    }
    if (const QString noPort = SendRows::openPort(ctx); !noPort.isEmpty())
        return {UpdateOutcome::Failed, noPort};

    const QString queryReply =
        ctx.link.Transact(supeDrawQuery(layout), PanelCommands::SupeDrawQueryTimeoutMs);
    if (const QString late = SendRows::leaveIfOutOfStep(ctx); !late.isEmpty())
        return {UpdateOutcome::Failed, late};
    const PanelDraw panel = ParseSupeDrawReply(queryReply);
    SendRows::logDraws(ctx, QStringLiteral("Superenalotto"), panel, data.draw, data.day, data.month);
    if (SendRows::leaveIfShown(ctx, same == SameDraw::Skip, panel, QStringLiteral("Concorso Superenalotto"),
                               data.draw, data.day, data.month))
        return {UpdateOutcome::AlreadyShown};

    QList<SendRows::NumberedCommand> commands;
    const DrawDecision decision = decideDraw(panel.draw, data.draw, data.month);
    if (decision == DrawDecision::StoreAndWrite) {
        ctx.log.append(QStringLiteral("Aggiornamento Superenalotto con memorizzazione...") + crlf);
        commands.append({DataCommandPosition, supeStoreCommand(letter, body)});
    } else if (decision == DrawDecision::Rewrite) {
        ctx.log.append(QStringLiteral("Aggiornamento Superenalotto senza memorizzazione...") + crlf);
        commands.append({DataCommandPosition, supeRewriteCommand(letter, body)});
    }
    commands.append({ClosingCommandPosition, closing});
    const QString stopped =
        SendRows::sendCommands(ctx, commands, PanelCommands::SupeCommandTimeoutMs, supeFailure, QString());
    ctx.log.append(crlf);
    ctx.link.ClosePort();
    const bool wrote = decision != DrawDecision::Nothing;
    if (!stopped.isEmpty())
        return {UpdateOutcome::Failed, stopped, wrote};
    return {wrote ? UpdateOutcome::Written : UpdateOutcome::NotNeeded, QString(), wrote};
}

UpdateResult UpdateSupeStep(UpdaterContext &ctx, const DataSetStep &step)
{
    // A section that has not told its version would get a layout that is a guess: it is
    // asked once more, and without an answer nothing is sent.
    const PanelKind *kind = findPanelKind(ctx.panel.kindCode());
    if (kind && kind->runSupe == SupeUpdate::IfVersionKnown && ctx.panel.supeVersion.isEmpty()) {
        if (step.askSupeVersion)
            step.askSupeVersion(ctx);
        if (ctx.panel.supeVersion.isEmpty())
            return {UpdateOutcome::Failed,
                    QStringLiteral("il pannello non ha risposto alla richiesta di versione")};
    }
    return UpdateSupe(ctx, step.texts.supe, ctx.panel.kindCode(), step.same);
}

QString supeDrawOf(const DataTexts &texts)
{
    const SupeData data = ReadSupeData(texts.supe);
    return SendRows::drawName(data.draw, data.day, data.month);
}
