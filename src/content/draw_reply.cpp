#include "content/draw_reply.h"

#include "content/numbers.h"

#include <algorithm>

namespace {
constexpr qsizetype DigitCount = 7; // draw 3, day 2, month 2

bool inRange(const QString &digits, int low, int high)
{
    const int value = digits.toInt();
    return value >= low && value <= high;
}

// Nothing may follow the "OK": collection stops at the read that brings it, so more text in
// that read came with a late reply to something else.
std::optional<PanelDraw> readFrom(const QString &reply, qsizetype start)
{
    if (reply.isEmpty())
        return PanelDraw{};
    if (reply.size() != start + DigitCount + 2 || !reply.endsWith(QLatin1String("OK")))
        return std::nullopt;
    const QString digits = reply.mid(start, DigitCount);
    if (!std::all_of(digits.cbegin(), digits.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return std::nullopt;
    PanelDraw panel{digits.left(3), digits.mid(3, 2), digits.mid(5, 2)};
    if (!inRange(panel.day, 1, 31) || !inRange(panel.month, 1, 12))
        return std::nullopt;
    return panel;
}
} // namespace

std::optional<PanelDraw> ParseLottoDrawReply(const QString &reply)
{
    return readFrom(reply, 1);
}

std::optional<PanelDraw> ParseSupeDrawReply(const QString &reply)
{
    return readFrom(reply, 0);
}

DrawDecision decideDraw(const QString &panelDraw, const QString &downloadedDraw,
                        const QString &downloadedMonth)
{
    const int order = Numbers::compareLeading(panelDraw, downloadedDraw);
    if (order < 0)
        return DrawDecision::StoreAndWrite;
    if (order == 0)
        return DrawDecision::Rewrite;
    return Numbers::leadingEquals(downloadedMonth, 1) ? DrawDecision::StoreAndWrite : DrawDecision::Nothing;
}
