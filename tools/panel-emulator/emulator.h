#pragma once

#include "command_framer.h"
#include "panel_model.h"
#include "pty_line.h"

#include <QFile>
#include <QList>
#include <QObject>
#include <QRandomGenerator>
#include <QString>

#include <optional>

struct EmulatorOptions
{
    QString transcriptPath;
    QString saveStatePath;
    bool silent = false;
    QList<int> errorOn; // 1-based numbers of the commands answered "ERROR"
    int delayMs = 0;
    int splitPieces = 1;
    int splitMs = 0;
    bool noise = false;
    int hangupAfter = 0;    // 0 = never
    QByteArray holdReplyTo; // the first command starting with it is answered on releaseHeld()
    bool pace = false;
    bool quiet = false;
};

// Plays the panel on the line: frames commands, records them, answers from the model and
// injects the faults it was asked for.
class Emulator : public QObject
{
    Q_OBJECT
public:
    Emulator(PanelModel &model, PtyLine &line, const EmulatorOptions &options, QObject *parent = nullptr);
    // false with a reason when the transcript cannot be opened.
    bool start(QString *error);
    // The held reply goes out now; nothing when none is held.
    void releaseHeld();

private:
    void onReceived(const QByteArray &bytes);
    void process(const QByteArray &command);
    void reply(QByteArray bytes);
    void saveState();

    PanelModel &m_model;
    PtyLine &m_line;
    EmulatorOptions m_options;
    CommandFramer m_framer;
    QFile m_transcript;
    int m_received = 0;
    bool m_holdUsed = false;
    std::optional<QByteArray> m_held;
    QRandomGenerator m_random{20240607u};
};
