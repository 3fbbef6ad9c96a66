#pragma once

// An in-process panel on the master side of a pseudo-terminal: it records every byte the
// link writes and answers with scripted pieces, for timings the emulator cannot script.

#include "../../tools/panel-emulator/pty_line.h"

#include <QByteArray>
#include <QList>
#include <QTimer>

struct PtyPeer
{
    struct Piece
    {
        int atMs; // after the first bytes of the command arrived
        QByteArray bytes;
    };

    PtyPeer()
    {
        QString error;
        ready = line.open(&error);
        QObject::connect(&line, &PtyLine::received, &line, [this](const QByteArray &bytes) {
            const bool first = received.isEmpty();
            received += bytes;
            if (!first)
                return;
            const qint64 now = line.nowNs();
            for (const Piece &piece : std::as_const(answer))
                line.send(piece.bytes, now + qint64(piece.atMs) * 1'000'000);
            if (hangUpAtMs >= 0)
                QTimer::singleShot(hangUpAtMs, Qt::PreciseTimer, &line, [this] { line.hangUp(); });
        });
    }

    QString path() const { return line.slavePath(); }

    PtyLine line;
    bool ready = false;
    QByteArray received;
    QList<Piece> answer;
    int hangUpAtMs = -1;
};
