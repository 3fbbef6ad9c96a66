#pragma once

#include "session/session_result.h"

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>

class SettingsStore;

// Who started a session, as the record keeps it ("Origin"): the unattended run (the timer or
// the task, which pass --notify), `quib --update` typed by hand, or the window's button.
namespace UpdateOrigin {
inline const QString scheduled = QStringLiteral("automatico");
inline const QString command = QStringLiteral("comando");
inline const QString window = QStringLiteral("finestra");
} // namespace UpdateOrigin

// How the last write of one data set to a panel went, kept so that a cut write is mended by
// the next run instead of trusted.
struct DataSetEntry
{
    QString panel;
    QString draw;  // "N°033 del 16/03"
    QString write; // "completa", "in corso" (cut if no session runs) or "incompleta"
    bool completeFor(const QString &panelNumber, const QString &drawName) const
    {
        return !panel.isEmpty() && panel == panelNumber && draw == drawName &&
               write == QLatin1String("completa");
    }
};

// The record of the last update session, kept in the group "LastUpdate" of the settings' state
// store (SettingsStore::state()) so that `quib --status` (and a monitoring script) can tell
// what happened, and `--if-needed` what the panel may be trusted to show.
struct UpdateRecord
{
    bool present = false;
    QDateTime when;
    bool ok = false;
    QString result; // "in corso", "scritto", "nulla di nuovo" or the failure
    QString panel;
    qint64 pid = 0; // the process that wrote it
    QString origin; // one of UpdateOrigin; empty in a record from before it was kept
    QStringList written;
    QStringList skipped;
    QStringList incomplete;               // "Lotto (errore 500)"
    QMap<QString, DataSetEntry> dataSets; // by request word: "Estr", "Rita", "Supe"
    bool toldInWindow = false;            // the window has shown its failure once

    bool inProgress() const { return present && result == QLatin1String("in corso"); }
    // Left "in corso" by a process that no longer runs: its write may have been cut anywhere.
    bool cut() const;
};

// The result in words: what a person reading --status is told.
QString updateResultText(const SessionResult &result);

// Each returns false when the record could not be written.
bool startUpdateRecord(SettingsStore &settings, const QDateTime &when, qint64 pid,
                       const QString &origin = UpdateOrigin::command);
bool writeDataSetEntry(SettingsStore &settings, const QString &key, const DataSetEntry &entry);
bool writeUpdateRecord(SettingsStore &settings, const SessionResult &result, const QString &panel,
                       const QDateTime &when);
// Takes over, once, a record an older Quib left in the settings themselves.
UpdateRecord readUpdateRecord(SettingsStore &settings);

// The record in a few lines, each ended by "\n".
QString formatUpdateRecord(const UpdateRecord &record);

bool processRunning(qint64 pid);

// The progress log's line for a last unattended run that failed, ended by CR LF; empty when
// the last run was no unattended one, or it went well, or it still runs.
QString scheduledFailureLine(const UpdateRecord &record);
// The window told that line: it is not told again until a later run leaves its record.
bool noteScheduledFailureTold(SettingsStore &settings, const UpdateRecord &record);
