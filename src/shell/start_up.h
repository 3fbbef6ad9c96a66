#pragma once

#include <QString>

class SettingsStore;
struct ProgramState;

inline constexpr quint8 defaultComPort = 5;

// "COMport" as stored: a whole decimal number 1..255, anything else the default 5.
quint8 comPortFromSetting(const QString &stored);

// Steps 1 to 6 of the start-up: the version, the settings, the flags, the data folder and
// the banner path.
void loadProgramState(ProgramState &state, const SettingsStore &settings);
