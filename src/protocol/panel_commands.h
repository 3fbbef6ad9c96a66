#pragma once

#include <QString>

// Every command the program sends to the panel, with its time-out and what its reply is
// relied on for. Discovery and the updaters take their texts and time-outs from here.
// ADDR is the panel's address letter, LETTER the Superenalotto letter ("J" for "L").
//
//   command                                   time-out                 reply relied on
//   SLPE, SLRPRE, SJPE, SRPRE, SPE            IdentifyTimeoutMs        "P", panel number, "OK"
//   SLVE, SJVE                                IdentifyTimeoutMs        "V", version, "OK"
//   SLRDE                                     LottoDrawQueryTimeoutMs  one character, draw, day, month, "OK"
//   SLWNE                                     HistoryWNTimeoutMs       none
//   SLWZE                                     HistoryWZTimeoutMs       none
//   S ADDR WD/WR ... E, S ADDR WME/WY00E      LottoRowTimeoutMs        contains "OK"
//   S ADDR WT ... E, S ADDR WME               LateRowTimeoutMs         contains "OK"
//   SJR00E, SJR01E                            SupeDrawQueryTimeoutMs   draw, day, month, "OK"
//   S LETTER "W N0 "/"W 00 " body, S LETTER WME  SupeCommandTimeoutMs  contains "OK"
//
// Each class of command has its own time-out, even where two are equal today, so that one
// can change without touching the others' senders. The row texts are built in content/
// (row_builders, supe_body) from these shapes; the identification commands' markers and
// reply fields are in core/identification_commands.h.
namespace PanelCommands {

inline constexpr int IdentifyTimeoutMs = 500;
inline constexpr int LottoDrawQueryTimeoutMs = 2000;
inline constexpr int HistoryWNTimeoutMs = 2500;
inline constexpr int HistoryWZTimeoutMs = 8000;
inline constexpr int LottoRowTimeoutMs = 2000;
inline constexpr int LateRowTimeoutMs = 2000;
inline constexpr int SupeDrawQueryTimeoutMs = 2000;
inline constexpr int SupeCommandTimeoutMs = 2000;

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

} // namespace PanelCommands
