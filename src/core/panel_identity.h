#pragma once

#include <QString>
#include <QtGlobal>

// Who the panel is, as discovery found it. One session starts from what the last one left
// (the port and letter to try first, the versions already read) and hands it back at its end.
struct PanelIdentity
{
    quint8 port = 5;       // the COM port number the panel answers on (or the scan got to)
    QString addressLetter; // "L", "J" or "" for a panel that takes no letter
    QString panelNumber;   // ten digits; its first two are the kind
    // The kind the quick check asks by: the first panel's kind, kept for the program's life.
    QString runKind;
    QString lottoVersion; // read once, like supeVersion, and kept across sessions
    QString supeVersion;

    QString kindCode() const { return panelNumber.left(2); }
};
