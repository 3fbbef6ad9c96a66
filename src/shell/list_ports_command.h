#pragma once

#include <QStringList>

#include <cstdio>

class SettingsStore;
struct PortFacts;

// "/dev/ttyUSB0  presente, accessibile", "... assente", "nessun dispositivo" ...
QString describePortState(const PortFacts &facts);
// That text for COM1..COM15, in order; opens no port.
QStringList describePorts(const SettingsStore &settings);

// quib --list-ports: one line for each of COM1..COM15 with the device behind it, whether it
// exists, whether this user may open it (else the group that may) and whether another
// program holds it. Opens no port and sends nothing. Returns the exit status.
int runListPortsCommand(std::FILE *out);
