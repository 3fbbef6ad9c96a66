#pragma once

#include "core/dialogs.h"
#include "core/progress_log.h"

#include <cstdio>

// The progress log of `quib --update`: every appended text goes to standard output at
// once, so standard output ends equal to the log, in the platform's line ends (the log's
// CR LF become LF on Linux). Once a write fails (a reader that went away) nothing more is
// written; the session goes on. When standard output is the journal's stream, a warning line
// starts with the sd-daemon prefix <4> (the rest is kept at the stream's info level).
class ConsoleProgressLog : public MemoryProgressLog
{
public:
    explicit ConsoleProgressLog(std::FILE *out = stdout);
    ~ConsoleProgressLog() override;
    void replace(const QString &text) override;
    void append(const QString &text) override;
    void appendWarning(const QString &line) override;

private:
    void write(const QString &text);
    std::FILE *m_out;
    bool m_journal = false;
    bool m_broken = false;
    bool m_heldCr = false; // a text's last CR, which the next text's LF may follow
};

// Message boxes of `quib --update`: one line each on standard error, answered OK. When
// standard error is the journal's stream, each line starts with its sd-daemon priority, so
// `journalctl -p err` finds the errors.
class ConsoleDialogs : public IDialogs
{
public:
    enum class Priority { Error, Warning };
    explicit ConsoleDialogs(std::FILE *err = stderr);
    void messageBox(const QString &text) override;
    bool askOkCancel(const QString &prompt, const QString &title) override;
    void beep() override {}
    // Any other report that is no box: one line on standard error.
    void writeLine(const QString &text, Priority priority = Priority::Error);

private:
    std::FILE *m_err;
    bool m_journal = false;
};

// JOURNAL_STREAM ("device:inode") names this stream: systemd connected it to the journal.
bool isJournalStream(std::FILE *stream);
