#pragma once

class IBannerView;
class IDebugTexts;
class IDialogs;
class IPanelLink;
class IProgressLog;
class SettingsStore;
class StatusPanel;
struct ProgramState;

// The seams one update needs, handed to every subsystem. The windows (or --update,
// or a test) decide what stands behind each reference.
struct QuibContext
{
    ProgramState &state;
    IProgressLog &log;
    StatusPanel &status; // the status bar with its Timer2
    IDebugTexts &dbg;    // frmVars, created on first reference
    IDialogs &dialogs;
    SettingsStore &settings;
    IPanelLink &link;
    IBannerView &banner;
};
