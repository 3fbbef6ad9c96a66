#pragma once

// Starts quib-panel-emulator on a fresh pseudo-terminal for a test and stops it again.
//
//   EmulatorFixture panel({"--letter", "J", "--split", "3:20"});
//   QVERIFY2(panel.isReady(), qPrintable(panel.errorText()));
//   settings.raw().setValue("Ports/COM3", panel.slavePath());
//   ... QTRY_COMPARE(panel.transcriptLines(), QStringList{"SJPE"});
//
// Every command the panel received is one transcript line, escaped as escaped() does (a
// multi-line data command shows its CR LF pairs as \r\n). The transcript and the state
// file are written before the panel answers, so once a reply has arrived they hold the
// command. Without showBoard the emulator runs with --quiet.

#include "../../tools/panel-emulator/transcript_escape.h"
#include "process_start.h"

#include <QByteArray>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#ifndef QUIB_PANEL_EMULATOR_PATH
#error "QUIB_PANEL_EMULATOR_PATH is set by tests/CMakeLists.txt when the emulator target exists"
#endif

class EmulatorFixture
{
public:
    explicit EmulatorFixture(const QStringList &arguments = {}, bool showBoard = false,
                             int startTimeoutMs = 10000)
    {
        QStringList args = arguments;
        args << QStringLiteral("--transcript") << transcriptPath() << QStringLiteral("--save-state")
             << statePath();
        if (!showBoard)
            args << QStringLiteral("--quiet");
        m_slavePath = startAndWaitForLine(m_process, QStringLiteral(QUIB_PANEL_EMULATOR_PATH), args, "PTY ",
                                          startTimeoutMs, &m_error);
    }

    ~EmulatorFixture()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate(); // lets it remove its --link
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished(1000);
        }
    }

    EmulatorFixture(const EmulatorFixture &) = delete;
    EmulatorFixture &operator=(const EmulatorFixture &) = delete;

    bool isReady() const { return !m_slavePath.isEmpty(); }
    QString errorText() const { return m_error; }
    QString slavePath() const { return m_slavePath; }
    QString transcriptPath() const { return m_dir.filePath(QStringLiteral("transcript.txt")); }
    QString statePath() const { return m_dir.filePath(QStringLiteral("state.json")); }
    QProcess &process() { return m_process; }

    // The commands received so far, one escaped line each.
    QStringList transcriptLines() const
    {
        QFile file(transcriptPath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList lines = QString::fromLatin1(file.readAll()).split(QLatin1Char('\n'));
        lines.removeLast(); // after the last line end
        return lines;
    }

    // The panel's whole state after the last command (empty before the first).
    QJsonObject state() const
    {
        QFile file(statePath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }

    // How a command shows in the transcript.
    static QString escaped(const QByteArray &command) { return escapeTranscriptLine(command); }
    static QString escaped(const QString &command) { return escapeTranscriptLine(command.toLatin1()); }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_slavePath;
    QString m_error;
};
