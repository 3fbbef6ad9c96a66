#pragma once

#include <QString>

// The serial line-event codes: what each shows, and whether it is an error (beep and the
// OK/Cancel box) or a line event (text only). Codes 1 and 2 show nothing.
struct PortEventInfo
{
    QString text; // "" for codes 1 and 2
    bool isError = false;
};

PortEventInfo portEventInfo(int code);

inline const QString PortErrorTitle = QStringLiteral("Click Cancel to quit, OK to ignore.");

// The line-event codes the port can raise from its modem lines.
namespace PortEvent {
inline constexpr int CTS = 3;
inline constexpr int DSR = 4;
inline constexpr int CD = 5;
inline constexpr int Ring = 6;
} // namespace PortEvent
