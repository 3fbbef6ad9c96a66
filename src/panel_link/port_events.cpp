#include "port_events.h"

PortEventInfo portEventInfo(int code)
{
    struct Row
    {
        int code;
        const char *text;
        bool isError;
    };
    static const Row table[] = {
        {1, "", false},
        {2, "", false},
        {3, "Change in CTS Detected", false},
        {4, "Change in DSR Detected", false},
        {5, "Change in CD Detected", false},
        {6, "The Phone is Ringing", false},
        {7, "End of File Detected", false},
        {1001, "Break Received", true},
        {1002, "CTS Timeout", true},
        {1003, "DSR Timeout", true},
        {1004, "Framing Error", true},
        {1006, "Overrun Error", true},
        {1007, "Carrier Detect Timeout", true},
        {1008, "Receive Buffer Overflow", true},
        {1009, "Parity Error", true},
        {1010, "Transmit Buffer Full", true},
        {1011, "Error retrieving DCB", true},
    };
    for (const Row &row : table)
        if (row.code == code)
            return {QString::fromLatin1(row.text), row.isError};
    return {QStringLiteral("Unknown error or event"), true};
}
