#pragma once

#include "session/update_record.h"

#include <QByteArray>

// The record as one JSON object on one line, for scripts: its keys are documented in quib(1)
// and kept across versions (new ones may be added, none renamed or dropped).
QByteArray updateRecordJson(const UpdateRecord &record);
