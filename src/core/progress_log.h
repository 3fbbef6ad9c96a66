#pragma once

#include <QString>

// The progress log (txtStat of the main window, or standard output under --update).
class IProgressLog
{
public:
    virtual ~IProgressLog() = default;
    virtual QString text() const = 0;
    virtual void replace(const QString &text) = 0;
    virtual void append(const QString &text) = 0;
    // A whole line that tells the run failed (the verdict): a journal keeps it as a warning.
    virtual void appendWarning(const QString &line) { append(line); }
};

// Kept in memory only; for tests and as the base of the console log.
class MemoryProgressLog : public IProgressLog
{
public:
    QString text() const override { return m_text; }
    void replace(const QString &text) override { m_text = text; }
    void append(const QString &text) override { m_text += text; }

private:
    QString m_text;
};
