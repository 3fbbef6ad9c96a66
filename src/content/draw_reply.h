#pragma once

#include <QString>

#include <optional>

// What the panel says it shows, from its reply to a draw query.
struct PanelDraw
{
    QString draw;
    QString day;
    QString month;
};

// An empty reply (no answer in time) gives empty values. Any other reply counts only in the
// query's form, with a day 01-31 and a month 01-12; nothing otherwise, since such a text is
// a late reply to another command or no reply at all.
// "SLRDE": one marker character, draw (3 digits), day (2), month (2), "OK".
std::optional<PanelDraw> ParseLottoDrawReply(const QString &reply);
// "SJR00E"/"SJR01E": draw (3 digits), day (2), month (2), "OK".
std::optional<PanelDraw> ParseSupeDrawReply(const QString &reply);

enum class DrawDecision {
    StoreAndWrite, // the panel shows an older draw, or a new year's numbering began
    Rewrite,       // the panel shows this very draw
    Nothing,       // the panel is already newer
};

// Compares the numeric values (leading digits, none = 0) of the two draw numbers; a
// higher panel draw still gets the new one when the downloaded month is January.
DrawDecision decideDraw(const QString &panelDraw, const QString &downloadedDraw,
                        const QString &downloadedMonth);
