#include "session/update_session.h"

#include "content/updaters.h"
#include "core/debug_texts.h"
#include "core/log_categories.h"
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

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QScopedValueRollback>

namespace {
const QString CRLF = QStringLiteral("\r\n");
const QString interrupted = QStringLiteral("Aggiornamento interrotto.");
// The service answered, but not with this data set.
const QString noData = QStringLiteral("risposta senza dati");
constexpr int MessageLabelLength = 160;
constexpr int DiscoveryAttempts = 2;
constexpr int MaxProgressSteps = 7; // four requests and three data sets at most

// A data set as the session starts it: named as its row in the data-set table names it.
DataSetReport reportOf(const char *word)
{
    const QString key = QLatin1String(word);
    return {.key = key, .name = dataSetName(key), .draw = {}, .reason = {}};
}

QString listed(const QStringList &items)
{
    return items.isEmpty() ? QStringLiteral("none") : items.join(QStringLiteral(", "));
}

const char *outcomeName(UpdateOutcome outcome)
{
    switch (outcome) {
    case UpdateOutcome::NothingToDo:
        return "nothing to do";
    case UpdateOutcome::Listed:
        return "listed";
    case UpdateOutcome::Written:
        return "written";
    case UpdateOutcome::NotNeeded:
        return "not needed";
    case UpdateOutcome::AlreadyShown:
        return "already shown";
    case UpdateOutcome::Failed:
        return "failed";
    }
    return "?";
}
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
        qCDebug(lcSession) << "stop asked: cancelled at once";
        cancel();
        return;
    }
    qCDebug(lcSession) << "stop asked: the data set being written ends first";
    m_stopRequested = true;
}

UpdateSession::Result UpdateSession::RunUpdateSession(const PanelIdentity &last)
{
    if (m_running) {
        Result ignored; // a second press while a session runs is ignored
        ignored.panel = last;
        return ignored;
    }
    const QScopedValueRollback<bool> running(m_running, true);
    m_stopRequested = false;
    qCDebug(lcSession).noquote() << "session started by" << m_origin
                                 << (m_onlyIfNeeded ? "(if needed)" : "(rewrite)");
    // Read before this session marks itself "in corso": it tells what the panel may hold.
    m_lastRecord = readUpdateRecord(m_ctx.settings);
    m_recordOk = startUpdateRecord(m_ctx.settings, QDateTime::currentDateTime(),
                                   QCoreApplication::applicationPid(), m_origin);
    m_ctx.status.releaseMessage();
    m_ctx.status.beginProgress(1 + MaxProgressSteps);
    PanelIdentity panel = last;
    Result result = run(panel);
    result.panel = panel;
    m_ctx.status.endProgress();
    // What is missing stays in sight until the next session.
    if (const QString verdict = result.verdict(); !verdict.isEmpty() && !m_cancelled)
        m_ctx.status.holdMessage(verdict);
    m_recordOk = writeUpdateRecord(m_ctx.settings, result, result.panelFound ? panel.panelNumber : QString(),
                                   QDateTime::currentDateTime()) &&
                 m_recordOk;
    result.recordWritten = m_recordOk;
    qCDebug(lcSession).noquote() << "session ended:" << (result.ok() ? "ok;" : "not ok;")
                                 << "written:" << listed(result.written) + QLatin1Char(';')
                                 << "already shown:" << listed(result.skipped) + QLatin1Char(';')
                                 << (m_recordOk ? "record written" : "record not written");
    return result;
}

UpdateSession::Result UpdateSession::run(PanelIdentity &panel)
{
    Result result;
    m_ctx.log.replace(QStringLiteral("Controllo collegamento del pannello.."));
    m_ctx.dbg.setText(DebugBox::rtfCOM, QString());
    m_ctx.link.clearAccessProblem();
    m_ctx.link.resetLateness();
    m_rewriteAll = false;
    m_requestedKind.reset();

    const PanelIdentity start = panel;
    for (;;) {
        m_passStarted.clear();
        PassEnd end = runPass(panel, result);
        if (end == PassEnd::OutOfStep) {
            if (restartAfterLateness(start, panel, result))
                continue;
            end = PassEnd::Done;
        }
        if (end == PassEnd::Done && result.panelFound && !m_cancelled && !m_stopRequested && m_bannerStep) {
            // What the requests left of it; the time spent writing to the panel is not counted.
            WebFetch &fetch = m_requests.fetch();
            const WebFetch::SharedDeadline rest(fetch, fetch.deadlineMs() - m_requestsMs);
            m_requests.ShowBanner();
        }
        return result;
    }
}

UpdateSession::PassEnd UpdateSession::runPass(PanelIdentity &panel, Result &result)
{
    IProgressLog &log = m_ctx.log;
    result.panelFound = false;
    int failedAttempts = 0;
    while (true) {
        log.append(QStringLiteral("."));
        qCDebug(lcSession) << "looking for the panel, attempt" << failedAttempts + 1;
        panel = m_discovery.FindPanel(panel);
        if (m_ctx.link.outOfStep())
            return PassEnd::OutOfStep;
        if (IsPanelNumber(panel.panelNumber))
            break;
        if (m_cancelled) {
            result.cancelled = true;
            log.append(CRLF + interrupted + CRLF);
            return PassEnd::Stopped;
        }
        m_ctx.status.bar().setPanelText(QStringLiteral("COM"), QStringLiteral(" NO PANEL "));
        if (++failedAttempts >= DiscoveryAttempts) {
            qCDebug(lcSession) << "no panel found";
            log.append(CRLF + QStringLiteral("Impossibile comunicare con il pannello!") + CRLF);
            const QString access = accessProblemLine();
            if (!access.isEmpty())
                log.append(access + CRLF);
            return PassEnd::Stopped;
        }
    }
    result.panelFound = true;

    panel = m_discovery.CompletePanelIdentity(panel);
    if (m_ctx.link.outOfStep())
        return PassEnd::OutOfStep;
    m_requests.setPanelNumber(panel.panelNumber);
    log.append(CRLF);

    const QString kindCode = panel.kindCode();
    const bool request = m_requestedKind != kindCode;
    m_ctx.status.stepDone(); // the search
    m_ctx.status.setProgressSteps(
        1 + int((request ? dataRequestWords(kindCode).size() : 0) + neededDataSets(panel).size()));
    if (request) {
        log.append(QStringLiteral("Prelievo dati in corso...") + CRLF);
        qCDebug(lcSession).noquote() << "panel found, kind" << kindCode << "- requests"
                                     << dataRequestWords(kindCode).join(QLatin1Char(' '));
        QElapsedTimer webTime; // the requests and the banner share one budget of web waiting
        webTime.start();
        m_requests.RequestDataSets(kindCode);
        m_requestsMs = webTime.elapsed();
        m_requestedKind = kindCode;
        qCDebug(lcSession).noquote() << "requests done after" << m_requestsMs
                                     << "ms; missing:" << listed(m_requests.missingDataSets());
    }
    result.dataSetsArrived = m_requests.missingDataSets().isEmpty();
    result.dataSets = neededDataSets(panel);
    const DataTexts &texts = m_requests.texts();
    for (DataSetReport &set : result.dataSets) {
        set.draw = findDataSet(set.key)->drawOf(texts);
        set.reason = m_requests.problem(set.key);
    }

    if (m_cancelled) {
        result.cancelled = true;
        closeLog(interrupted, result);
        return PassEnd::Stopped;
    }
    if (!m_requests.DataLooksValid()) {
        qCDebug(lcSession) << "the data check failed";
        closeLog(QStringLiteral("connessione ad internet non presente..."), result);
        return PassEnd::Done;
    }
    result.dataValid = true;
    log.append(QStringLiteral("Dati prelevati...") + CRLF);
    log.append(QStringLiteral("invio al pannello in corso...") + CRLF);
    runUpdaters(panel, result);
    // A slow line may still bring a reply that the last commands did not wait for.
    m_ctx.link.checkQuiet();
    if (m_ctx.link.outOfStep())
        return PassEnd::OutOfStep;
    if ((m_cancelled || m_stopRequested) && !result.allDataSetsComplete()) {
        // Whatever went out before, the panel did not get all of it: no "Fine".
        result.cancelled = true;
        closeLog(interrupted, result);
        return PassEnd::Stopped;
    }
    closeLog(QStringLiteral("Fine aggiornamento pannello."), result);
    if (m_messageLabel)
        m_messageLabel(m_requests.texts().msg.left(MessageLabelLength));
    return PassEnd::Done;
}

bool UpdateSession::restartAfterLateness(const PanelIdentity &start, PanelIdentity &panel, Result &result)
{
    IProgressLog &log = m_ctx.log;
    // A reply may have answered another command: nothing this pass wrote is known to be right.
    for (DataSetReport &set : result.dataSets) {
        set.complete = false;
        if (m_passStarted.contains(set.key))
            noteDataSet(panel.panelNumber, set, QStringLiteral("incompleta"));
    }
    result.written.clear();
    result.skipped.clear();
    if (!log.text().endsWith(CRLF))
        log.append(CRLF);

    const bool firstTime = !m_ctx.link.waitsLonger();
    const int lateness = firstTime && !m_cancelled ? m_ctx.link.resync() : 0;
    qCDebug(lcSession) << "the line is out of step; replies came up to" << lateness << "ms late";
    if (firstTime && !m_cancelled && !m_stopRequested && lateness <= IPanelLink::LateAllowanceMs) {
        log.append(QStringLiteral("Il pannello risponde in ritardo: ricomincio con attese più lunghe.") +
                   CRLF);
        log.append(QStringLiteral("Controllo collegamento del pannello.."));
        m_ctx.status.beginProgress(1 + MaxProgressSteps);
        // From where the session began, or where the panel answered; what it said about
        // itself is asked again.
        PanelIdentity again = start;
        if (result.panelFound) {
            again.port = panel.port;
            again.addressLetter = panel.addressLetter;
        }
        again.panelNumber.clear();
        again.lottoVersion.clear();
        again.supeVersion.clear();
        panel = again;
        m_rewriteAll = true;
        return true;
    }

    result.updatersOk = false;
    if (m_cancelled || m_stopRequested) {
        result.cancelled = true;
        closeLog(interrupted, result);
        return false;
    }
    const QString tooLate = QStringLiteral("Il pannello risponde con più di 2 s di ritardo.");
    if (!result.panelFound || result.dataSets.isEmpty()) {
        result.panelFound = false;
        result.dataSets.clear(); // a panel not found needs nothing
        log.append(QStringLiteral("Impossibile comunicare con il pannello!") + CRLF + tooLate + CRLF);
        return false;
    }
    for (DataSetReport &set : result.dataSets) {
        const QString download = m_requests.problem(set.key); // a failed download stays told
        set.reason = download.isEmpty() ? QStringLiteral("risposte del pannello in ritardo") : download;
    }
    closeLog(tooLate, result);
    return false;
}

void UpdateSession::closeLog(const QString &closingLine, Result &result)
{
    for (DataSetReport &set : result.dataSets) {
        if (!set.complete && set.reason.isEmpty())
            set.reason = m_cancelled || m_stopRequested ? QStringLiteral("interrotto") : noData;
    }
    m_ctx.log.append(closingLine + CRLF);
    const QString verdict = result.verdict();
    if (!verdict.isEmpty())
        m_ctx.log.appendWarning(verdict + CRLF);
}

QList<DataSetReport> UpdateSession::neededDataSets(const PanelIdentity &panel) const
{
    QList<DataSetReport> sets;
    const PanelKind *kind = findPanelKind(panel.kindCode());
    if (!kind)
        return sets;
    for (const DataSet &set : dataSets())
        if (set.sentToPanel && set.updater && set.writtenTo && set.writtenTo(*kind, panel))
            sets.append(reportOf(set.word));
    return sets;
}

bool UpdateSession::recordTrusts(const QString &panelNumber, const DataSetReport &set) const
{
    if (!m_onlyIfNeeded || m_rewriteAll || m_lastRecord.cut())
        return false;
    return m_lastRecord.dataSets.value(set.key).completeFor(panelNumber, set.draw);
}

void UpdateSession::noteDataSet(const QString &panelNumber, const DataSetReport &set, const QString &write)
{
    m_recordOk = writeDataSetEntry(m_ctx.settings, set.key, {panelNumber, set.draw, write}) && m_recordOk;
}

void UpdateSession::runUpdaters(PanelIdentity &panel, Result &result)
{
    result.updatersOk = true;
    // The updaters see the same seams, but their boxes go quiet once the program closes.
    SessionDialogs dialogs(m_ctx.dialogs, m_cancelled);
    const DataTexts &texts = m_requests.texts();
    const QScopedValueRollback<bool> inDataSet(m_inDataSet, true);
    QStringList alreadyShown;
    // What identification left unknown, asked when an updater needs it: the panel is the
    // session's from then on.
    const std::function<void(UpdaterContext &)> askSupeVersion = [this, &panel](UpdaterContext &ctx) {
        panel = m_discovery.AskSupeVersion(panel);
        ctx.panel = panel;
    };

    for (DataSetReport &set : result.dataSets) {
        if (m_cancelled || m_stopRequested || m_ctx.link.outOfStep())
            break; // closeLog names what was not started; a line out of step starts again
        const DataSet &row = *findDataSet(set.key);
        const SameDraw same = recordTrusts(panel.panelNumber, set) ? SameDraw::Skip : SameDraw::Rewrite;
        // A write cut here, even by the end of the process, reads as cut next time.
        noteDataSet(panel.panelNumber, set, QStringLiteral("in corso"));
        m_passStarted << set.key;
        qCDebug(lcSession).noquote() << set.key << "started:" << set.draw
                                     << (same == SameDraw::Skip ? "(kept if shown)" : "(rewrite)");
        // The debug window's switches as they are when this data set starts.
        DebugFlags flags = m_ctx.state.debugFlags();
        flags.localTexts = m_requests.usedLocalTexts();
        UpdaterContext ctx{panel, flags, m_ctx.log, dialogs, m_ctx.dbg, m_ctx.link};
        const UpdateResult outcome = row.updater(ctx, {texts, same, set.draw, alreadyShown, askSupeVersion});
        if (outcome == UpdateOutcome::AlreadyShown)
            alreadyShown << set.key;
        const QString label =
            row.writtenAs ? QLatin1String(row.writtenAs) : set.name + QLatin1Char(' ') + set.draw;
        switch (outcome.outcome) {
        case UpdateOutcome::Written:
            result.written << label;
            set.complete = true;
            break;
        case UpdateOutcome::AlreadyShown:
            result.skipped << label;
            set.complete = true;
            break;
        case UpdateOutcome::NotNeeded:
        case UpdateOutcome::Listed:
            set.complete = true;
            break;
        case UpdateOutcome::NothingToDo:
            // Nothing of its lines in the text: a download that failed, or no data at all.
            if (set.reason.isEmpty()) {
                set.reason = noData;
                result.dataSetsArrived = false;
            }
            break;
        case UpdateOutcome::Failed:
            result.updatersOk = false;
            set.reason = outcome.reason;
            break;
        }
        const bool panelHoldsIt = set.complete && outcome.outcome != UpdateOutcome::Listed;
        qCDebug(lcSession).noquote().nospace()
            << set.key << ' ' << outcomeName(outcome.outcome)
            << (set.reason.isEmpty() ? QString() : QStringLiteral(": ") + set.reason);
        noteDataSet(panel.panelNumber, set,
                    panelHoldsIt ? QStringLiteral("completa") : QStringLiteral("incompleta"));
        m_ctx.status.stepDone();
    }
}

QString UpdateSession::accessProblemLine() const
{
    // The ports are tried side by side: each one that could not be opened is told once.
    QStringList lines;
    for (const PortAccessProblem &problem : m_ctx.link.accessProblems())
        lines << describeAccessProblem(problem);
    return lines.join(CRLF);
}
