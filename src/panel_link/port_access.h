#pragma once

#include "platform/panel_link_api.h"

#include <QSerialPort>
#include <QString>

#include <optional>

// Why a device could not be opened, when it exists and the cause is access: denied (with
// the group that owns the device, on Linux) or held by another program. nullopt otherwise.
std::optional<PortAccessProblem> diagnoseOpenFailure(const QString &device,
                                                     QSerialPort::SerialPortError error);
