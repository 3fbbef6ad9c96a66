#pragma once

#include "core/debug_box.h"
#include "protocol/panel_commands.h"

#include <QChar>
#include <QString>

#include <span>

// One row per identification command: what it is sent as, what its reply carries, and its
// reply field in the debug window, whose simulator can answer in the panel's place. The
// field is named "txt" + command under the label "lbl" + command, in the table's order.
struct IdentificationCommand
{
    QString command;
    QChar marker; // the reply is marker, payload, "OK": 'P' the panel number, 'V' a version
    DebugBox replyBox;
    int timeoutMs; // how long the link waits for the reply
};

std::span<const IdentificationCommand> identificationCommands();

// nullptr for a command that is no identification command.
const IdentificationCommand *findIdentificationCommand(const QString &command);
