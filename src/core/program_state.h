#pragma once

// Original names (gstrVersion, gblnDebugMode, gstrBannerPath): the code does what the original
// program's did, so it keeps them; our own helpers are in Qt style (CONTRIBUTING, "Two kinds of
// names").

#include "core/debug_flags.h"
#include "core/version.h"

#include <QString>

// What stays program-wide: the version sent with each request, the debug switches and the
// banner. The panel's identity travels as a PanelIdentity value instead.
struct ProgramState
{
    QString gstrVersion;
    bool gblnDebugMode = false;
    bool writeToPanel = true; // "scrive sul pannello"
    QString gstrBannerPath;
    QString gstrBannerURL;

    DebugFlags debugFlags() const { return {gblnDebugMode, writeToPanel}; }

    // "2.3": major and minor without leading zeros.
    static QString versionText() { return quibVersionText(); }
};
