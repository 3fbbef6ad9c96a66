#include "emulator.h"

#include "board.h"
#include "transcript_escape.h"

#include <QJsonDocument>
#include <QSaveFile>

#include <algorithm>
#include <cstdio>

Emulator::Emulator(PanelModel &model, PtyLine &line, const EmulatorOptions &options, QObject *parent)
    : QObject(parent), m_model(model), m_line(line), m_options(options)
{
    connect(&m_line, &PtyLine::received, this, &Emulator::onReceived);
}

bool Emulator::start(QString *error)
{
    if (m_options.transcriptPath.isEmpty())
        return true;
    m_transcript.setFileName(m_options.transcriptPath);
    if (!m_transcript.open(QIODevice::WriteOnly | QIODevice::Append)) {
        *error = QStringLiteral("cannot write the transcript %1: %2")
                     .arg(m_options.transcriptPath, m_transcript.errorString());
        return false;
    }
    return true;
}

void Emulator::onReceived(const QByteArray &bytes)
{
    m_framer.feed(bytes);
    while (m_line.isOpen()) {
        const std::optional<QByteArray> command = m_framer.next();
        if (!command)
            break;
        process(*command);
    }
}

void Emulator::process(const QByteArray &command)
{
    ++m_received;
    ++m_model.commandsReceived;
    // Transcript and state are on disk before any reply leaves, so a peer that has its
    // answer can read them at once.
    if (m_transcript.isOpen()) {
        m_transcript.write(escapeTranscriptLine(command).toLatin1() + '\n');
        m_transcript.flush();
    }
    if (m_options.hangupAfter > 0 && m_received == m_options.hangupAfter) {
        saveState();
        m_line.hangUp();
        std::fprintf(stderr, "hang-up after command %d\n", m_received);
        return;
    }
    PanelModel::Outcome outcome;
    if (m_options.errorOn.contains(m_received))
        outcome.reply = "ERROR";
    else if (!m_options.silent)
        outcome = m_model.handle(command);
    if (m_options.silent)
        outcome.reply.reset();
    saveState();
    if (outcome.reply && !m_holdUsed && !m_options.holdReplyTo.isEmpty() &&
        command.startsWith(m_options.holdReplyTo)) {
        m_holdUsed = true;
        m_held = *outcome.reply;
    } else if (outcome.reply) {
        reply(*outcome.reply);
    }
    if (outcome.writeCompleted && !m_options.quiet) {
        std::fputs(renderBoard(m_model).toUtf8().constData(), stdout);
        std::fflush(stdout);
    }
}

void Emulator::releaseHeld()
{
    if (!m_held)
        return;
    const QByteArray bytes = *m_held;
    m_held.reset();
    reply(bytes);
}

void Emulator::reply(QByteArray bytes)
{
    if (m_options.noise) {
        // Junk without letters or digits, so it can never spell "OK" or "ERROR".
        static const char junk[] = "#%&*+-/<=>?@^_~\x01\x02\x07\x1b\x7f\x80\xa7\xff";
        const int count = 1 + int(m_random.bounded(6));
        QByteArray noise;
        for (int i = 0; i < count; ++i)
            noise += junk[m_random.bounded(int(sizeof junk - 1))];
        bytes.prepend(noise);
    }
    const qint64 start = m_line.nowNs() + qint64(m_options.delayMs) * 1'000'000;
    const qsizetype pieces = std::max<qsizetype>(1, std::min<qsizetype>(m_options.splitPieces, bytes.size()));
    qsizetype from = 0;
    for (qsizetype i = 0; i < pieces; ++i) {
        const qsizetype to = bytes.size() * (i + 1) / pieces;
        m_line.send(bytes.mid(from, to - from), start + i * qint64(m_options.splitMs) * 1'000'000);
        from = to;
    }
}

void Emulator::saveState()
{
    if (m_options.saveStatePath.isEmpty())
        return;
    QSaveFile file(m_options.saveStatePath);
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(m_model.toJson()).toJson()) < 0 ||
        !file.commit())
        std::fprintf(stderr, "cannot save the state to %s\n", qPrintable(m_options.saveStatePath));
}
