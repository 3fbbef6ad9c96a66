#pragma once

#include <QString>

// The summary of the desktop notification of a failed unattended update.
QString failureNoticeSummary();

enum class NoticeUrgency { Normal, Critical };

// One desktop notification from app "Quib": on Linux through org.freedesktop.Notifications on the
// session bus, taking the place of Quib's previous one (its id kept in noticeIdFile()), so failed
// evening runs do not pile up; on Windows as a balloon of the notification area. Without a bus or
// a service nothing is shown and nothing fails; true when it was handed over.
bool sendNotice(const QString &summary, const QString &body, NoticeUrgency urgency);

// A failed unattended update: critical, so it stays until read.
inline bool sendFailureNotice(const QString &summary, const QString &body)
{
    return sendNotice(summary, body, NoticeUrgency::Critical);
}

// $XDG_STATE_HOME/Quib/notification-id (default ~/.local/state): the id the notification
// service gave Quib's last notification. Linux only.
QString noticeIdFile();
