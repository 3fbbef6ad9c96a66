#pragma once

#include <QByteArray>
#include <QString>

// Whether a reply is one another command would get and this one never does: the sign of a
// line out of step, where a late reply lands on the command written after it. A number
// query answered with a version ("V...OK"), a version query or a row with a panel number
// ("P...OK"), a draw query with another query's draw. Refusals, short and unclear replies
// are not: a panel may give them to any command.
bool IsReplyOfAnotherCommand(const QString &command, const QByteArray &reply);
