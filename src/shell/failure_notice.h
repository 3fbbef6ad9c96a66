#pragma once

#include <QString>

// The summary of the desktop notification of a failed unattended update.
QString failureNoticeSummary();

// One desktop notification (also the answer of --schedule started from the desktop), from app "Quib": on
// Linux through org.freedesktop.Notifications on the session bus, on Windows as a balloon of the notification
// area. Without a bus or a service nothing is shown and nothing fails; true when it was handed over.
bool sendFailureNotice(const QString &summary, const QString &body);
