#pragma once

#include "core/version.h"

#include <QString>

// The program-wide state: one instance for the whole run, shared by every subsystem.
struct ProgramState
{
    QString gstrVersion;
    quint8 gbytComPort = 5;
    QString gstrAddrPanel;
    QString gstrPanelNumber;
    QString gstrRunKind;
    QString gstrLottoVersion;
    QString gstrSupeVersion;
    bool gblnDebugMode = false;
    bool writeToPanel = true; // "scrive sul pannello"
    QString gstrBannerPath;
    QString gstrBannerURL;

    // "2.3": major and minor without leading zeros.
    static QString versionText() { return quibVersionText(); }
};
