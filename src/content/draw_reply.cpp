#include "content/draw_reply.h"

#include "content/numbers.h"

namespace {
PanelDraw readFrom(const QString &reply, qsizetype start)
{
    return {reply.mid(start, 3), reply.mid(start + 3, 2), reply.mid(start + 5, 2)};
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
