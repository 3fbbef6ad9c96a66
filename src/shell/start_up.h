#pragma once

#include <QString>

class SettingsStore;
struct PanelIdentity;
struct ProgramState;

inline constexpr quint8 defaultComPort = 5;

// "COMport" as stored: a whole decimal number 1..255, anything else the default 5.
quint8 comPortFromSetting(const QString &stored);

// Steps 1 to 6 of the start-up, with rememberedPanel for the settings: the version, the
// flags, the data folder and the banner path.
void loadProgramState(ProgramState &state);

// Where the first session looks first: the remembered port ("COMport") and letter ("AddrPanel").
PanelIdentity rememberedPanel(const SettingsStore &settings);
