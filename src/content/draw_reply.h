#pragma once

#include <QString>

// What the panel says it shows, from its reply to a draw query.
struct PanelDraw
{
    QString draw;
    QString day;
    QString month;
};

// A reply of the query's form is read by position, zeros included: a panel that was never
// written shows draw 000 of 00/00. Any other reply (none, cut short, "ERROR", another
// command's) is no reply: empty values, which count as draw 0.
// "SLRDE": one marker character, draw (3 digits), day (2), month (2), "OK".
PanelDraw ParseLottoDrawReply(const QString &reply);
// "SJR00E"/"SJR01E": draw (3 digits), day (2), month (2), "OK".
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
