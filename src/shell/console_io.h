#pragma once

#include "core/dialogs.h"
#include "core/progress_log.h"

#include <cstdio>

// The progress log of `quib --update`: every appended text goes to standard output at
// once, so standard output ends equal to the log. Once a write fails (a reader that went
// away) nothing more is written; the session goes on.
class ConsoleProgressLog : public MemoryProgressLog
{
public:
    explicit ConsoleProgressLog(std::FILE *out = stdout);
    void replace(const QString &text) override;
    void append(const QString &text) override;

private:
    void write(const QString &text);
    std::FILE *m_out;
    bool m_broken = false;
};

// Message boxes of `quib --update`: one line each on standard error, answered OK.
class ConsoleDialogs : public IDialogs
{
public:
    explicit ConsoleDialogs(std::FILE *err = stderr) : m_err(err) {}
    void messageBox(const QString &text) override;
    bool askOkCancel(const QString &prompt, const QString &title) override;
    void beep() override {}
    // Any other report that is no box: one line on standard error.
    void writeLine(const QString &text);

private:
    std::FILE *m_err;
};
