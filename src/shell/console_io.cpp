#include "shell/console_io.h"

#include <QByteArray>
#include <QList>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <sys/stat.h>
#endif

bool isJournalStream(std::FILE *stream)
{
#ifdef _WIN32
    Q_UNUSED(stream)
    return false;
#else
    const QList<QByteArray> parts = qgetenv("JOURNAL_STREAM").split(':');
    struct stat facts
    {
    };
    if (parts.size() != 2 || ::fstat(fileno(stream), &facts) != 0)
        return false;
    bool devOk = false;
    bool inoOk = false;
    const qulonglong dev = parts[0].toULongLong(&devOk);
    const qulonglong ino = parts[1].toULongLong(&inoOk);
    return devOk && inoOk && dev == qulonglong(facts.st_dev) && ino == qulonglong(facts.st_ino);
#endif
}

ConsoleProgressLog::ConsoleProgressLog(std::FILE *out) : m_out(out), m_journal(isJournalStream(out))
{
#ifdef _WIN32
    // The log's texts hold their own CR LF: a text-mode stream would make it CR CR LF.
    _setmode(_fileno(m_out), _O_BINARY);
#endif
}

ConsoleProgressLog::~ConsoleProgressLog()
{
    if (m_heldCr && !m_broken) {
        std::fputc('\r', m_out);
        std::fflush(m_out);
    }
}

void ConsoleProgressLog::replace(const QString &text)
{
    // Output cannot be taken back: write only what extends what is already out.
    const QString before = MemoryProgressLog::text();
    MemoryProgressLog::replace(text);
    write(text.startsWith(before) ? text.mid(before.size()) : text);
}

void ConsoleProgressLog::append(const QString &text)
{
    MemoryProgressLog::append(text);
    write(text);
}

void ConsoleProgressLog::appendWarning(const QString &line)
{
    MemoryProgressLog::append(line);
    // The prefix counts only at the start of a line; the log's lines end with CR LF.
    const bool lineStart =
        !m_heldCr && (MemoryProgressLog::text().size() == line.size() ||
                      MemoryProgressLog::text().chopped(line.size()).endsWith(QLatin1Char('\n')));
    write(m_journal && lineStart ? QStringLiteral("<4>") + line : line);
}

void ConsoleProgressLog::write(const QString &text)
{
    if (m_broken || text.isEmpty())
        return;
    QByteArray bytes = text.toUtf8();
#ifndef _WIN32
    // LF alone; a last CR waits for the next text, which may begin with its LF.
    if (m_heldCr)
        bytes.prepend('\r');
    m_heldCr = bytes.endsWith('\r');
    if (m_heldCr)
        bytes.chop(1);
    bytes.replace("\r\n", "\n");
#endif
    const bool written =
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), m_out) == size_t(bytes.size());
    m_broken = std::fflush(m_out) != 0 || !written;
}

ConsoleDialogs::ConsoleDialogs(std::FILE *err) : m_err(err), m_journal(isJournalStream(err)) {}

void ConsoleDialogs::messageBox(const QString &text)
{
    writeLine(QStringLiteral("Quib: ") + text);
}

bool ConsoleDialogs::askOkCancel(const QString &prompt, const QString &title)
{
    writeLine(title + QStringLiteral(" ") + prompt + QStringLiteral(" [OK]"), Priority::Warning);
    return true;
}

void ConsoleDialogs::writeLine(const QString &text, Priority priority)
{
    // A box is one line, whatever line ends its text holds.
    QString line = text;
    line.replace(QLatin1String("\r\n"), QLatin1String(" ")).replace(QLatin1Char('\n'), QLatin1Char(' '));
    line.replace(QLatin1Char('\r'), QLatin1Char(' '));
    if (m_journal)
        line.prepend(priority == Priority::Error ? QLatin1String("<3>") : QLatin1String("<4>"));
    const QByteArray bytes = (line + QLatin1Char('\n')).toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), m_err);
    std::fflush(m_err);
}
