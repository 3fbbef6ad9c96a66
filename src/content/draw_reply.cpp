#include "content/draw_reply.h"

#include "content/numbers.h"

#include <algorithm>

namespace {
constexpr qsizetype DigitCount = 7; // draw 3, day 2, month 2

// Nothing may follow the "OK": collection stops at the read that brings it, so more text in
// that read came with a late reply to something else.
PanelDraw readFrom(const QString &reply, qsizetype start)
{
    if (reply.size() != start + DigitCount + 2 || !reply.endsWith(QLatin1String("OK")))
        return {};
    const QString digits = reply.mid(start, DigitCount);
    if (!std::all_of(digits.cbegin(), digits.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return {};
    return {digits.left(3), digits.mid(3, 2), digits.mid(5, 2)};
}
} // namespace

PanelDraw ParseLottoDrawReply(const QString &reply)
{
    return readFrom(reply, 1);
}

PanelDraw ParseSupeDrawReply(const QString &reply)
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
