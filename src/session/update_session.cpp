#include "session/update_session.h"

#include "content/lotto_tables.h"
#include "content/send_rows.h"
#include "content/supe_body.h"
#include "content/updaters.h"
#include "core/debug_texts.h"
#include "core/panel_link_api.h"
#include "core/program_state.h"
#include "core/progress_log.h"
#include "core/status_bar.h"
#include "panel_link/port_access.h"
#include "panel_link/reply.h"
#include "protocol/panel_kinds.h"
#include "session/data_requests.h"
#include "session/discovery.h"
#include "session/update_record.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QScopedValueRollback>

namespace {
const QString CRLF = QStringLiteral("\r\n");
const QString interrupted = QStringLiteral("Aggiornamento interrotto.");
constexpr int MessageLabelLength = 160;
constexpr int DiscoveryAttempts = 2;

QString lottoDrawName(const QString &estrText)
{
    const EstrTable table = ReadEstrTable(estrText, QString());
    return SendRows::drawName(table.draw, table.day, table.month);
}

QString supeDrawName(const QString &supeText)
{
    const SupeData data = ReadSupeData(supeText);
    return SendRows::drawName(data.draw, data.day, data.month);
}

struct RunningFlag
{
    explicit RunningFlag(bool &flag) : m_flag(flag) { m_flag = true; }
    ~RunningFlag() { m_flag = false; }
    bool &m_flag;
};
} // namespace

void UpdateSession::SessionDialogs::messageBox(const QString &text)
{
    if (!m_muted)
        m_inner.messageBox(text);
}

bool UpdateSession::SessionDialogs::askOkCancel(const QString &prompt, const QString &title)
{
    return m_muted ? true : m_inner.askOkCancel(prompt, title);
}

void UpdateSession::SessionDialogs::beep()
{
    if (!m_muted)
        m_inner.beep();
}

UpdateSession::UpdateSession(QuibContext &ctx, Discovery &discovery, DataRequests &requests)
    : m_ctx(ctx), m_discovery(discovery), m_requests(requests)
{
}

void UpdateSession::cancel()
{
    m_cancelled = true;
    m_ctx.link.cancelAll();
    m_requests.cancelAll();
}

void UpdateSession::requestStop()
{
    if (m_stopRequested || !m_inDataSet) {
        cancel();
        return;
    }
    m_stopRequested = true;
}

UpdateSession::Result UpdateSession::RunUpdateSession()
{
    if (m_running)
        return {}; // a second press while a session runs is ignored
    RunningFlag running(m_running);
    m_stopRequested = false;
    Result result = run();
    result.cancelled = m_cancelled || m_stopRequested;
    writeUpdateRecord(m_ctx.settings, result, result.panelFound ? m_ctx.state.gstrPanelNumber : QString(),
                      QDateTime::currentDateTime());
    return result;
}

UpdateSession::Result UpdateSession::run()
{
    Result result;
    IProgressLog &log = m_ctx.log;
    ProgramState &state = m_ctx.state;

    log.replace(QStringLiteral("Controllo collegamento del pannello.."));
    m_ctx.dbg.setText(DebugBox::rtfCOM, QString());
    m_ctx.link.clearAccessProblem();

    int failedAttempts = 0;
    while (true) {
        log.append(QStringLiteral("."));
        m_discovery.FindPanel();
        if (IsPanelNumber(state.gstrPanelNumber))
            break;
        if (m_cancelled) {
            log.append(CRLF + interrupted + CRLF);
            return result;
        }
        m_ctx.status.bar().setPanelText(QStringLiteral("COM"), QStringLiteral(" NO PANEL "));
        if (++failedAttempts >= DiscoveryAttempts) {
            log.append(CRLF + QStringLiteral("Impossibile comunicare con il pannello!") + CRLF);
            const QString access = accessProblemLine();
            if (!access.isEmpty())
                log.append(access + CRLF);
            return result;
        }
    }
    result.panelFound = true;

    m_discovery.CompletePanelIdentity();
    log.append(CRLF);
    log.append(QStringLiteral("Prelievo dati in corso...") + CRLF);

    const QString kindCode = state.gstrPanelNumber.left(2);
    QElapsedTimer webTime; // the requests and the banner share one budget of web waiting
    webTime.start();
    m_requests.RequestDataSets(kindCode);
    const qint64 requestsMs = webTime.elapsed();
    result.dataSetsArrived = m_requests.missingDataSets().isEmpty();

    if (m_cancelled) {
        log.append(interrupted + CRLF);
    } else if (!m_requests.DataLooksValid()) {
        log.append(QStringLiteral("connessione ad internet non presente...") + CRLF);
    } else {
        result.dataValid = true;
        log.append(QStringLiteral("Dati prelevati...") + CRLF);
        log.append(QStringLiteral("invio al pannello in corso...") + CRLF);
        result.updatersOk = runUpdaters(kindCode, result);
        if (m_cancelled || m_stopRequested) {
            // Whatever went out before, the panel did not get all of it: no "Fine".
            log.append(interrupted + CRLF);
            return result;
        }
        log.append(QStringLiteral("Fine aggiornamento pannello.") + CRLF);
        if (m_messageLabel)
            m_messageLabel(m_requests.texts().msg.left(MessageLabelLength));
    }

    if (!m_cancelled && m_bannerStep) {
        // What the requests left of it; the time spent writing to the panel is not counted.
        WebFetch &fetch = m_requests.fetch();
        const WebFetch::SharedDeadline rest(fetch, fetch.deadlineMs() - requestsMs);
        m_requests.ShowBanner();
    }
    return result;
}

bool UpdateSession::runUpdaters(const QString &kindCode, Result &result)
{
    // The updaters see the same seams, but their boxes go quiet once the program closes.
    SessionDialogs dialogs(m_ctx.dialogs, m_cancelled);
    UpdaterContext ctx{m_ctx.state, m_ctx.log, dialogs, m_ctx.dbg, m_ctx.link};

    const PanelKind *kind = findPanelKind(kindCode);
    if (!kind)
        return true; // nothing to do for a kind we do not know

    bool ok = true;
    const auto track = [&](UpdateOutcome outcome, const QString &written) {
        if (outcome == UpdateOutcome::Failed)
            ok = false;
        else if (outcome == UpdateOutcome::Written)
            result.written << written;
        else if (outcome == UpdateOutcome::AlreadyShown)
            result.skipped << written;
    };
    const DataTexts &texts = m_requests.texts();
    const SameDraw same = m_onlyIfNeeded ? SameDraw::Skip : SameDraw::Rewrite;
    bool lottoShown = false;
    const auto mayStart = [this] { return !m_cancelled && !m_stopRequested; };
    const QScopedValueRollback<bool> inDataSet(m_inDataSet, true);
    if (kind->runEstr && mayStart()) {
        const UpdateOutcome outcome = UpdateEstr(ctx, texts.estr, same).outcome;
        lottoShown = outcome == UpdateOutcome::AlreadyShown;
        track(outcome, QStringLiteral("Lotto ") + lottoDrawName(texts.estr));
    }
    if (kind->runRita && mayStart()) {
        // The late numbers come with the draw: a panel that shows the draw has them.
        if (lottoShown) {
            SendRows::logAlreadyShown(m_ctx.log, QStringLiteral("Ritardatari del concorso"),
                                      lottoDrawName(texts.estr));
            result.skipped << QStringLiteral("Ritardatari");
        } else {
            track(UpdateRita(ctx, texts.rita).outcome, QStringLiteral("Ritardatari"));
        }
    }
    const bool supe = kind->runSupe == SupeUpdate::Always ||
                      (kind->runSupe == SupeUpdate::IfVersionKnown && !m_ctx.state.gstrSupeVersion.isEmpty());
    if (supe && mayStart())
        track(UpdateSupe(ctx, texts.supe, kindCode, same).outcome,
              QStringLiteral("Superenalotto ") + supeDrawName(texts.supe));
    return ok && !m_cancelled && !m_stopRequested;
}

QString UpdateSession::accessProblemLine() const
{
    const std::optional<PortAccessProblem> problem = m_ctx.link.accessProblem();
    return problem ? describeAccessProblem(*problem) : QString();
}
