#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The whole of a regular file of at most maxBytes bytes; nothing for anything else (absent,
// a folder, a FIFO, a device, too long, unreadable). A FIFO never blocks it: the file is
// opened without waiting for a writer and checked on the open descriptor, so a swap of the
// name between a check and the open cannot make it block either.
std::optional<QByteArray> readRegularFile(const QString &path, qint64 maxBytes);
