#pragma once

#include <QString>

// What the panel says it shows, read by position from its reply to a draw query; missing
// characters give shorter or empty texts.
struct PanelDraw
{
    QString draw;
    QString day;
    QString month;
};

// "SLRDE": one marker character, then draw (3), day (2), month (2).
PanelDraw ParseLottoDrawReply(const QString &reply);
// "SJR00E"/"SJR01E": draw (3), day (2), month (2) from the first character.
PanelDraw ParseSupeDrawReply(const QString &reply);

enum class DrawDecision {
    StoreAndWrite, // the panel shows an older draw, or a new year's numbering began
    Rewrite,       // the panel shows this very draw
    Nothing,       // the panel is already newer
};

// Compares the numeric values (leading digits, none = 0) of the two draw numbers; a
// higher panel draw still gets the new one when the downloaded month is January.
DrawDecision decideDraw(const QString &panelDraw, const QString &downloadedDraw,
                        const QString &downloadedMonth);
