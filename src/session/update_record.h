#pragma once

#include "session/update_session.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

class SettingsStore;

// The record of the last update session, kept in the settings group "LastUpdate" so that
// `quib --status` (and a monitoring script) can tell what happened.
struct UpdateRecord
{
    bool present = false;
    QDateTime when;
    bool ok = false;
    QString result; // "scritto", "nulla di nuovo" or the failure
    QString panel;
    QStringList written;
    QStringList skipped;
};

// The result in words: what a person reading --status is told.
QString updateResultText(const UpdateSession::Result &result);

void writeUpdateRecord(SettingsStore &settings, const UpdateSession::Result &result, const QString &panel,
                       const QDateTime &when);
UpdateRecord readUpdateRecord(SettingsStore &settings);

// The record in a few lines, each ended by "\n".
QString formatUpdateRecord(const UpdateRecord &record);
