#include "shell/update_command.h"

#include "core/banner_view.h"
#include "core/debug_texts.h"
#include "core/program_state.h"
#include "core/settings_store.h"
#include "core/status_bar.h"
#include "session/session_parts.h"
#include "session/update_record.h"
#include "session/update_record_json.h"
#include "shell/console_io.h"
#include "shell/failure_notice.h"
#include "shell/signal_watcher.h"
#include "shell/start_up.h"

#include <QObject>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>

namespace {
std::function<void(SessionParts &)> &partsHook()
{
    static std::function<void(SessionParts &)> hook;
    return hook;
}
} // namespace

void setUpdateCommandPartsHook(std::function<void(SessionParts &)> hook)
{
    partsHook() = std::move(hook);
}

QString failureNoticeBody(const SessionResult &result, const QString &log)
{
    if (const QString verdict = result.verdict(); !verdict.isEmpty())
        return verdict;
    if (result.panelFound && result.dataValid)
        return QString();
    // The log's last line says what ended the run.
    const QStringList lines = log.split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts);
    return lines.isEmpty() ? updateResultText(result) : lines.constLast();
}

int runUpdateCommand(const UpdateCommandOptions &options)
{
    ProgramState state;
    SettingsStore settings;
    loadProgramState(state);
    const PanelIdentity remembered = rememberedPanel(settings);

    ConsoleProgressLog log;
    ConsoleDialogs dialogs;
    // Without its settings a run would look for the panel on the machine's own ports and could
    // record nothing: it ends here, saying why.
    if (!settings.problem().isEmpty()) {
        dialogs.writeLine(settings.problemLine());
        if (options.notify)
            sendFailureNotice(failureNoticeSummary(), settings.problemLine());
        return 1;
    }
    MemoryStatusBar bar;
    StatusPanel status(bar);
    MemoryDebugTexts dbg;
    NullBannerView banner;
    SessionParts parts(state, log, status, dbg, dialogs, settings, banner);
    parts.session.setOnlyIfNeeded(options.onlyIfNeeded);
    // The timer and the task ask to be told of a failure: they are the runs nobody watches.
    parts.session.setOrigin(options.notify ? UpdateOrigin::scheduled : UpdateOrigin::command);
    parts.session.setBannerStep(false); // no window to show it in
    // What the status bar would show of a failed transfer, the only place that tells why; once
    // each, since every request after a time-out fails with the same words.
    QObject::connect(&parts.requests, &DataRequests::transferFailed, &parts.requests,
                     [&dialogs, told = QSet<QString>()](const QString &text) mutable {
                         if (!told.contains(text)) {
                             told.insert(text);
                             dialogs.writeLine(QStringLiteral("Quib: ") + text);
                         }
                     });
    // A signal ends the session as closing the window would: the data set in flight is
    // finished first, a second signal stops after the command in flight.
    SignalWatcher watcher;
    QObject::connect(&watcher, &SignalWatcher::terminationRequested, &parts.requests,
                     [&parts] { parts.session.requestStop(); });

    if (partsHook())
        partsHook()(parts);
    const UpdateSession::Result result = parts.session.RunUpdateSession(remembered);

    // As closing the main window would: the next run's quick check starts where the panel was.
    parts.link.ClosePort();
    settings.setValue(SettingsKeys::COMport, QString::number(result.panel.port));
    const bool portSaved = settings.sync();
    if (!result.recordWritten)
        dialogs.writeLine(QStringLiteral("Quib: impossibile scrivere il registro dell'aggiornamento in ") +
                          settings.state().location() + QStringLiteral(": l'esito non è stato registrato."));
    if (!portSaved)
        dialogs.writeLine(QStringLiteral("Quib: impossibile scrivere le impostazioni in ") +
                          settings.location() +
                          QStringLiteral(": la porta del pannello non è stata salvata."));
    const bool settingsWritten = result.recordWritten && portSaved;
    if (options.notify)
        if (const QString body = failureNoticeBody(result, log.text()); !body.isEmpty())
            sendFailureNotice(failureNoticeSummary(), body);
    if (watcher.received())
        return 128 + watcher.received();
    return result.ok() && settingsWritten ? 0 : 1;
}

int runStatusCommand(std::FILE *out, bool json)
{
    SettingsStore settings;
    if (!settings.problem().isEmpty())
        ConsoleDialogs().writeLine(settings.problemLine());
    const UpdateRecord record = readUpdateRecord(settings);
    const QByteArray text = json ? updateRecordJson(record) : formatUpdateRecord(record).toUtf8();
    std::fwrite(text.constData(), 1, size_t(text.size()), out);
    std::fflush(out);
    return record.present && record.ok ? 0 : 1;
}
