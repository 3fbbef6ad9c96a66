#pragma once

#include <QString>

#include <cstdio>

// `quib --schedule on|off|status [--notify]`: the automatic update of this user switched on or
// off, or told, in one line on standard output (on standard error when it could not); 0 when
// done. notify: the line in a desktop notification too (the desktop entry's actions).
// Linux: the systemd user manager's quib-update.timer, untouched when no manager answers.
// Windows: the Task Scheduler's task, registered from taskDefinitionXml().
int runScheduleCommand(const QString &action, bool notify = false, std::FILE *out = stdout,
                       std::FILE *err = stderr);

// The Windows task of one user: each account of the computer has its own, which the
// uninstaller finds by the name's form, "Quib aggiornamento automatico (<user>)".
QString scheduledTaskName(const QString &userName);

// The Windows task: every 30 minutes from 20:30 to 23:30, catching up a missed run when the
// computer is next on, also on battery, stopped after 15 minutes, in the user's session.
QString taskDefinitionXml(const QString &program);
