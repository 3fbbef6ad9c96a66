#include "reply_form.h"

#include "core/identification_commands.h"
#include "protocol/panel_commands.h"

#include <algorithm>

namespace {
constexpr qsizetype DrawDigits = 7; // draw 3, day 2, month 2

bool allDigits(const QByteArray &text)
{
    return std::all_of(text.cbegin(), text.cend(), [](char c) { return c >= '0' && c <= '9'; });
}

// marker, a payload, "OK": what an identification command gets.
bool markerReply(const QByteArray &reply, char marker)
{
    return reply.size() > 3 && reply.front() == marker && reply.endsWith("OK") &&
           reply.indexOf("OK") == reply.size() - 2;
}

// Draw, day and month after `start` characters, then "OK".
bool drawReply(const QByteArray &reply, qsizetype start)
{
    return reply.size() == start + DrawDigits + 2 && reply.endsWith("OK") &&
           allDigits(reply.mid(start, DrawDigits));
}
} // namespace

bool IsReplyOfAnotherCommand(const QString &command, const QByteArray &reply)
{
    const bool number = markerReply(reply, 'P');
    const bool version = markerReply(reply, 'V');
    const bool lottoDraw = drawReply(reply, 1);
    const bool supeDraw = drawReply(reply, 0);
    if (const IdentificationCommand *row = findIdentificationCommand(command))
        return row->marker == u'P' ? version || supeDraw : number || supeDraw;
    if (command == PanelCommands::SLRDE)
        return version || supeDraw || (number && !lottoDraw);
    if (command == PanelCommands::SJR00E || command == PanelCommands::SJR01E)
        return number || version;
    return number || version || supeDraw; // rows and history: "OK" or "ERROR"
}
