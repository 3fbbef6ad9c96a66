#include "session/update_record.h"

#include "core/data_sets.h"
#include "core/printable.h"
#include "core/settings_store.h"

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <csignal>
#endif

namespace {
const QString groupName = QStringLiteral("LastUpdate");
const QString group = groupName + QLatin1Char('/');
const QString inProgressText = QStringLiteral("in corso");
const QString listSeparator = QStringLiteral("; ");

// Which run a "told" mark belongs to: its time and process.
QString runMark(QSettings &raw)
{
    return raw.value(group + QStringLiteral("Time")).toString() + QLatin1Char(' ') +
           raw.value(group + QStringLiteral("Pid")).toString();
}

QMap<QString, QVariant> groupContent(QSettings &raw)
{
    QMap<QString, QVariant> content;
    for (const QString &key : raw.allKeys())
        if (key.startsWith(group))
            content.insert(key, raw.value(key));
    return content;
}

UpdateRecord recordIn(QSettings &raw)
{
    UpdateRecord record;
    record.present = raw.contains(group + QStringLiteral("Time"));
    if (!record.present)
        return record;
    const auto text = [&raw](const QString &key) { return raw.value(group + key).toString(); };
    const auto list = [&text](const QString &key) {
        return text(key).split(listSeparator, Qt::SkipEmptyParts);
    };
    record.when = QDateTime::fromString(text(QStringLiteral("Time")), Qt::ISODate);
    record.ok = text(QStringLiteral("Ok")) == QLatin1String("1");
    record.result = text(QStringLiteral("Result"));
    record.panel = text(QStringLiteral("Panel"));
    record.pid = text(QStringLiteral("Pid")).toLongLong();
    record.origin = text(QStringLiteral("Origin"));
    record.written = list(QStringLiteral("Written"));
    record.skipped = list(QStringLiteral("Skipped"));
    record.incomplete = list(QStringLiteral("Incomplete"));
    record.toldInWindow = text(QStringLiteral("ToldInWindow")) == runMark(raw);
    for (const DataSet &set : dataSets()) {
        if (!set.sentToPanel)
            continue;
        const QString prefix = QLatin1String(set.word) + QLatin1Char('/');
        if (!raw.contains(group + prefix + QStringLiteral("Write")))
            continue;
        record.dataSets.insert(QLatin1String(set.word),
                               {text(prefix + QStringLiteral("Panel")), text(prefix + QStringLiteral("Draw")),
                                text(prefix + QStringLiteral("Write"))});
    }
    return record;
}
} // namespace

bool processRunning(qint64 pid)
{
    if (pid <= 0)
        return false;
#ifdef Q_OS_WIN
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(pid));
    if (!process)
        return GetLastError() == ERROR_ACCESS_DENIED;
    DWORD code = 0;
    const bool running = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
    CloseHandle(process);
    return running;
#else
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
#endif
}

bool UpdateRecord::cut() const
{
    return inProgress() && !processRunning(pid);
}

QString updateResultText(const SessionResult &result)
{
    if (result.cancelled)
        return QStringLiteral("interrotto");
    if (!result.panelFound)
        return QStringLiteral("pannello non trovato");
    if (!result.dataValid)
        return QStringLiteral("dati non ricevuti");
    if (!result.dataSetsArrived)
        return QStringLiteral("dati incompleti");
    if (!result.updatersOk || !result.allDataSetsComplete())
        return QStringLiteral("errore nell'invio al pannello");
    if (result.written.isEmpty() && !result.skipped.isEmpty())
        return QStringLiteral("nulla di nuovo");
    return QStringLiteral("scritto");
}

bool startUpdateRecord(SettingsStore &settings, const QDateTime &when, qint64 pid, const QString &origin)
{
    SettingsStore &state = settings.state();
    if (!state.problem().isEmpty())
        return false;
    QSettings &raw = state.raw();
    raw.setValue(group + QStringLiteral("Origin"), origin);
    raw.setValue(group + QStringLiteral("Time"), when.toString(Qt::ISODate));
    raw.setValue(group + QStringLiteral("Ok"), QStringLiteral("0"));
    raw.setValue(group + QStringLiteral("Result"), inProgressText);
    raw.setValue(group + QStringLiteral("Pid"), QString::number(pid));
    // Emptied rather than removed: removing a value the registry does not hold is an error.
    for (const char *key : {"Panel", "Written", "Skipped", "Incomplete"})
        raw.setValue(group + QLatin1String(key), QString());
    return state.sync();
}

bool writeDataSetEntry(SettingsStore &settings, const QString &key, const DataSetEntry &entry)
{
    SettingsStore &state = settings.state();
    if (!state.problem().isEmpty())
        return false;
    QSettings &raw = state.raw();
    const QString prefix = group + key + QLatin1Char('/');
    raw.setValue(prefix + QStringLiteral("Panel"), entry.panel);
    raw.setValue(prefix + QStringLiteral("Draw"), entry.draw);
    raw.setValue(prefix + QStringLiteral("Write"), entry.write);
    return state.sync();
}

bool writeUpdateRecord(SettingsStore &settings, const SessionResult &result, const QString &panel,
                       const QDateTime &when)
{
    SettingsStore &state = settings.state();
    if (!state.problem().isEmpty())
        return false;
    QSettings &raw = state.raw();
    raw.setValue(group + QStringLiteral("Time"), when.toString(Qt::ISODate));
    raw.setValue(group + QStringLiteral("Ok"), result.ok() ? QStringLiteral("1") : QStringLiteral("0"));
    raw.setValue(group + QStringLiteral("Result"), updateResultText(result));
    raw.setValue(group + QStringLiteral("Panel"), panel);
    raw.setValue(group + QStringLiteral("Written"), result.written.join(listSeparator));
    raw.setValue(group + QStringLiteral("Skipped"), result.skipped.join(listSeparator));
    raw.setValue(group + QStringLiteral("Incomplete"), result.incomplete().join(listSeparator));
    return state.sync();
}

UpdateRecord readUpdateRecord(SettingsStore &settings)
{
    SettingsStore &state = settings.state();
    UpdateRecord record = recordIn(state.raw());
    if (&state == &settings || !settings.problem().isEmpty())
        return record;
    // An older Quib kept the record in the settings: taken over when it is the newer one, then
    // taken out of them once the state file holds it (or a later one).
    const UpdateRecord old = recordIn(settings.raw());
    if (!old.present)
        return record;
    if (!record.present || old.when > record.when) {
        // An older Quib that runs now writes it there again: it is read, and left to it.
        if ((old.inProgress() && !old.cut()) || !state.problem().isEmpty())
            return old;
        const QMap<QString, QVariant> content = groupContent(settings.raw());
        state.raw().remove(groupName);
        for (auto it = content.cbegin(); it != content.cend(); ++it)
            state.raw().setValue(it.key(), it.value());
        if (!state.sync() || groupContent(state.raw()) != content)
            return old;
        record = recordIn(state.raw());
    }
    // Only once the state file holds what the settings did, or a later record.
    if (state.problem().isEmpty() && state.sync())
        settings.removeGroupFromFile(groupName);
    return record;
}

QString formatUpdateRecord(const UpdateRecord &record)
{
    if (!record.present)
        return QStringLiteral("Nessun aggiornamento registrato.\n");
    const auto orNone = [](const QStringList &items) {
        return items.isEmpty() ? QStringLiteral("nessuno") : printable(items.join(QStringLiteral(", ")));
    };
    QString result = printable(record.result);
    if (record.inProgress()) {
        const QString process = QStringLiteral("processo ") + QString::number(record.pid);
        result = record.cut() ? QStringLiteral("interrotto (il %1 è terminato prima della fine)").arg(process)
                              : QStringLiteral("in corso (%1)").arg(process);
    }
    QString text = QStringLiteral("Ultimo aggiornamento: ") +
                   record.when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral("\nEsito: ") +
                   result + QStringLiteral("\nPannello: ") +
                   (record.panel.isEmpty() ? QStringLiteral("-") : printable(record.panel)) +
                   QStringLiteral("\nScritti: ") + orNone(record.written) +
                   QStringLiteral("\nGià sul pannello: ") + orNone(record.skipped) + QLatin1Char('\n');
    if (!record.incomplete.isEmpty())
        text += QStringLiteral("Non scritti: ") + orNone(record.incomplete) + QLatin1Char('\n');
    return text;
}

bool noteScheduledFailureTold(SettingsStore &settings, const UpdateRecord &record)
{
    if (!record.present)
        return true;
    SettingsStore &state = settings.state(); // where the record is: no mark without it
    state.raw().setValue(group + QStringLiteral("ToldInWindow"), runMark(state.raw()));
    return state.sync();
}

QString scheduledFailureLine(const UpdateRecord &record)
{
    if (!record.present || record.toldInWindow || record.origin != UpdateOrigin::scheduled || record.ok ||
        (record.inProgress() && !record.cut()))
        return QString();
    QString what = record.cut() ? QStringLiteral("interrotto prima della fine") : printable(record.result);
    if (!record.incomplete.isEmpty())
        what +=
            QStringLiteral(" (") + printable(record.incomplete.join(QStringLiteral(", "))) + QLatin1Char(')');
    return QStringLiteral("Ultimo aggiornamento automatico, %1 alle %2: non riuscito, %3.\r\n")
        .arg(record.when.toString(QStringLiteral("dd/MM/yyyy")),
             record.when.toString(QStringLiteral("HH:mm")), what);
}
