#pragma once

// An in-process panel on the master side of a pseudo-terminal: it records every byte the
// link writes and answers with scripted pieces, for timings the emulator cannot script.

#include "pty_line.h"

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
            const qsizetype endsBefore = received.count("\r\n");
            received += bytes;
            const qint64 now = line.nowNs();
            if (first) {
                for (const Piece &piece : std::as_const(answer))
                    line.send(piece.bytes, now + qint64(piece.atMs) * 1'000'000);
                if (hangUpAtMs >= 0)
                    QTimer::singleShot(hangUpAtMs, Qt::PreciseTimer, &line, [this] { line.hangUp(); });
            }
            // Later commands, counted by their line ends, get the answers scripted for them.
            for (qsizetype n = endsBefore; n < received.count("\r\n"); ++n)
                for (const Piece &piece : answers.value(n))
                    line.send(piece.bytes, now + qint64(piece.atMs) * 1'000'000);
        });
    }

    QString path() const { return line.slavePath(); }

    PtyLine line;
    bool ready = false;
    QByteArray received;
    QList<Piece> answer;         // to the first bytes received
    QList<QList<Piece>> answers; // to the n-th command (0-based), after its CR LF arrived
    int hangUpAtMs = -1;
};
