#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

class SettingsStore;

// Port n (COM1 = 1) to a device. An override (settings "Ports/COMn") wins; on Windows port
// n is "COMn"; elsewhere it is the n-th of the system's serial ports, ordered ttyUSB,
// ttyACM, ttyS, then the rest, each numerically ("ttyUSB2" before "ttyUSB10").
// "" when there is no such port.
QString mapPortToDevice(int port, const QMap<int, QString> &overrides, const QStringList &systemPortNames,
                        bool isWindows);

// The system's port names in the order of mapPortToDevice.
QStringList sortSerialPortNames(QStringList names);

// The names of this machine's serial ports (QSerialPortInfo); none on Windows, where port n
// is "COMn" without asking. Listing them takes milliseconds.
QStringList systemSerialPortNames();

// mapPortToDevice with this machine's settings and the given (or else a fresh) port list.
QString devicePathForPort(int port, const SettingsStore &settings);
QString devicePathForPort(int port, const SettingsStore &settings, const QStringList &systemPortNames);
