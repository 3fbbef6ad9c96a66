#pragma once

#include <QString>

#include <array>

// Every command the program sends to the panel, with its time-out and what its reply
// is relied on for. Discovery and the updaters take their texts and time-outs from here.
// ADDR is the panel's address letter, LETTER the Superenalotto letter ("J" for "L").
namespace PanelCommands {

inline constexpr int IdentifyTimeoutMs = 500;
inline constexpr int DrawQueryTimeoutMs = 2000;
inline constexpr int RowTimeoutMs = 2000;
inline constexpr int HistoryWNTimeoutMs = 2500;
inline constexpr int HistoryWZTimeoutMs = 8000;

inline const QString SLPE = QStringLiteral("SLPE");
inline const QString SLRPRE = QStringLiteral("SLRPRE");
inline const QString SJPE = QStringLiteral("SJPE");
inline const QString SRPRE = QStringLiteral("SRPRE");
inline const QString SPE = QStringLiteral("SPE");
inline const QString SLVE = QStringLiteral("SLVE");
inline const QString SJVE = QStringLiteral("SJVE");
inline const QString SLRDE = QStringLiteral("SLRDE");
inline const QString SLWNE = QStringLiteral("SLWNE");
inline const QString SLWZE = QStringLiteral("SLWZE");
inline const QString SJR00E = QStringLiteral("SJR00E");
inline const QString SJR01E = QStringLiteral("SJR01E");

struct CommandInfo
{
    const char *command;
    int timeoutMs;
    const char *replyReliedOn;
};

inline constexpr std::array<CommandInfo, 14> table = {{
    {"SLPE, SLRPRE, SJPE, SRPRE, SPE", IdentifyTimeoutMs, "P, panel number, OK"},
    {"SLVE, SJVE", IdentifyTimeoutMs, "V, version, OK"},
    {"SLRDE", DrawQueryTimeoutMs, "characters 2 to 8: draw (3), day (2), month (2)"},
    {"SLWNE", HistoryWNTimeoutMs, "none"},
    {"SLWZE", HistoryWZTimeoutMs, "none"},
    {"S ADDR WD ... E", RowTimeoutMs, "contains OK"},
    {"S ADDR WR ... E", RowTimeoutMs, "contains OK"},
    {"S ADDR WME / S ADDR WY00E (draw)", RowTimeoutMs, "contains OK"},
    {"S ADDR WT ... E", RowTimeoutMs, "contains OK"},
    {"S ADDR WME (late numbers)", RowTimeoutMs, "contains OK"},
    {"SJR00E, SJR01E", DrawQueryTimeoutMs, "characters 1 to 7: draw (3), day (2), month (2)"},
    {"S LETTER W N0 body", RowTimeoutMs, "contains OK"},
    {"S LETTER W 00 body", RowTimeoutMs, "contains OK"},
    {"S LETTER WME", RowTimeoutMs, "contains OK"},
}};

} // namespace PanelCommands
