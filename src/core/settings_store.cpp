#include "core/settings_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTemporaryDir>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {
QString &chosenFile()
{
    static QString file;
    return file;
}
} // namespace

namespace {
const QString notSettings = QStringLiteral("il contenuto non è nel formato delle impostazioni");

// QSettings takes anything as an INI file, and what it cannot parse is lost when it writes the
// file back: text with a line that is no section, key, comment or blank is not ours to use.
bool looksLikeIni(const QByteArray &bytes)
{
    if (bytes.contains('\0'))
        return false;
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(bytes);
    if (utf8.hasError())
        return false;
    for (QString line : text.split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')) ||
            line.contains(QLatin1Char('=')) ||
            (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))))
            continue;
        return false;
    }
    return true;
}

// Why this file cannot be used as the settings, before QSettings opens it: QSettings reads with
// a blocking open, which a FIFO would hold forever. Empty when usable or absent.
QString unusableBecause(const QString &file)
{
#ifdef Q_OS_UNIX
    const QByteArray path = QFile::encodeName(file);
    struct stat facts
    {
    };
    if (::stat(path.constData(), &facts) != 0)
        return errno == ENOENT ? QString() : QString::fromLocal8Bit(std::strerror(errno));
    if (!S_ISREG(facts.st_mode))
        return QStringLiteral("non è un file normale");
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return QStringLiteral("non leggibile (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
    QFile probe;
    const bool read = probe.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
    const QByteArray bytes = read ? probe.read(1 << 20) : QByteArray();
    if (!read)
        ::close(fd);
    return looksLikeIni(bytes) ? QString() : notSettings;
#else
    const QFileInfo info(file);
    if (!info.exists())
        return QString();
    if (!info.isFile())
        return QStringLiteral("non è un file normale");
    QFile probe(file);
    if (!probe.open(QIODevice::ReadOnly))
        return QStringLiteral("non leggibile (%1)").arg(probe.errorString());
    return looksLikeIni(probe.read(1 << 20)) ? QString() : notSettings;
#endif
}

#ifndef Q_OS_WIN
// As the XDG base directories have it: an absolute $XDG_STATE_HOME, else ~/.local/state.
QString stateHome()
{
    const QString chosen = qEnvironmentVariable("XDG_STATE_HOME");
    if (QDir::isAbsolutePath(chosen))
        return QDir::cleanPath(chosen);
    return QDir::homePath() + QStringLiteral("/.local/state");
}
#endif

// Every key and value QSettings reads from these bytes, leaving out one group.
QMap<QString, QVariant> iniContent(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes,
                                   const QString &without, bool *ok)
{
    QMap<QString, QVariant> content;
    QFile file(dir.filePath(name));
    *ok = file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    file.close();
    const QSettings ini(file.fileName(), QSettings::IniFormat);
    for (const QString &key : ini.allKeys())
        if (!key.startsWith(without + QLatin1Char('/')))
            content.insert(key, ini.value(key));
    return content;
}

// The file's lines without the group's section header and keys; comments and blank lines stay.
QByteArray withoutGroup(const QByteArray &bytes, const QString &group)
{
    const QByteArray byteOrderMark = QByteArrayLiteral("\xEF\xBB\xBF");
    const bool marked = bytes.startsWith(byteOrderMark);
    QByteArray kept = marked ? byteOrderMark : QByteArray();
    bool inGroup = false;
    bool continued = false; // the line before ended with "\\": this one is part of its value
    for (qsizetype start = marked ? byteOrderMark.size() : 0; start < bytes.size();) {
        qsizetype end = bytes.indexOf('\n', start);
        end = end < 0 ? bytes.size() : end + 1;
        const QByteArray line = bytes.mid(start, end - start);
        const QByteArray text = line.trimmed();
        start = end;
        const bool wasContinued = continued;
        continued = text.endsWith('\\');
        if (!wasContinued && text.startsWith('[')) {
            const QString name = QString::fromUtf8(text.mid(1, text.indexOf(']') - 1));
            inGroup = name == group || name.startsWith(group + QLatin1Char('/')) ||
                      name.startsWith(group + QLatin1Char('\\'));
            if (inGroup)
                continue;
        }
        const bool comment =
            !wasContinued && (text.isEmpty() || text.startsWith(';') || text.startsWith('#'));
        if (inGroup && !comment)
            continue;
        kept += line;
    }
    return kept;
}
} // namespace

SettingsStore::SettingsStore()
{
    const QString file = overrideFile();
    if (!file.isEmpty()) {
        open(file);
        return;
    }
#ifdef Q_OS_WIN
    m_settings = std::make_unique<QSettings>(QStringLiteral("Quib"), QStringLiteral("Quib"));
#else
    // Where QSettings("Quib", "Quib") keeps them, checked before it opens the file.
    const QString native = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                           QStringLiteral("/Quib/Quib.conf");
    m_file = native;
    m_stateFile = stateHome() + QStringLiteral("/Quib/LastUpdate.conf");
    m_nativePaths = true;
    m_problem = unusableBecause(native);
    if (m_problem.isEmpty())
        m_settings = std::make_unique<QSettings>(QStringLiteral("Quib"), QStringLiteral("Quib"));
    else
        m_settings = std::make_unique<QSettings>(native + QStringLiteral("/unusable"), QSettings::IniFormat);
    if (m_problem.isEmpty() && m_settings->status() == QSettings::FormatError) {
        m_problem = notSettings;
        m_settings = std::make_unique<QSettings>(native + QStringLiteral("/unusable"), QSettings::IniFormat);
    }
#endif
}

SettingsStore::SettingsStore(const QString &iniFile)
{
    open(iniFile);
}

void SettingsStore::open(const QString &iniFile)
{
    m_file = iniFile;
    m_stateFile = iniFile + QStringLiteral(".state");
    m_problem = unusableBecause(iniFile);
    // A path below the file itself: nothing is read from it or written over it, and every write
    // fails, so the commands say that nothing was recorded.
    const QString nowhere = iniFile + QStringLiteral("/unusable");
    m_settings = std::make_unique<QSettings>(m_problem.isEmpty() ? iniFile : nowhere, QSettings::IniFormat);
    if (m_problem.isEmpty() && m_settings->status() == QSettings::FormatError) {
        m_problem = notSettings;
        m_settings = std::make_unique<QSettings>(nowhere, QSettings::IniFormat);
    }
}

void SettingsStore::setValue(const QString &key, const QString &value)
{
    const QString path = QStringLiteral("Settings/") + key;
    if (m_settings->contains(path) && m_settings->value(path).toString() == value)
        return;
    m_settings->setValue(path, value);
}

bool SettingsStore::sync()
{
#ifdef Q_OS_UNIX
    // The folder of the record is made the user's own, as the XDG base directories ask.
    if (m_privateFolder && m_problem.isEmpty()) {
        const QFileInfo folder(QFileInfo(m_file).absolutePath());
        if (!folder.exists() && QDir().mkpath(folder.absolutePath()))
            ::mkdir(QFile::encodeName(folder.absoluteFilePath()).constData(), 0700);
    }
#endif
    if (!m_problem.isEmpty())
        return false; // nothing was written, whatever QSettings made of it
    m_settings->sync();
    return m_settings->status() != QSettings::AccessError;
}

QString SettingsStore::location() const
{
    return QDir::toNativeSeparators(m_file.isEmpty() ? m_settings->fileName() : m_file);
}

SettingsStore &SettingsStore::state()
{
    if (m_stateFile.isEmpty())
        return *this;
    if (!m_state) {
        m_state = std::make_unique<SettingsStore>(m_stateFile);
        m_state->m_privateFolder = m_nativePaths;
    }
    return *m_state;
}

bool SettingsStore::removeGroupFromFile(const QString &group)
{
    if (m_file.isEmpty() || !m_problem.isEmpty() || !sync())
        return false;
    QFile file(m_file);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray before = file.readAll();
    file.close();
    const QByteArray after = withoutGroup(before, group);
    if (after == before)
        return false;
    // The edit must leave QSettings reading every other setting as it did, and none of the group.
    const QTemporaryDir scratch;
    bool wroteBefore = false, wroteAfter = false;
    if (!scratch.isValid() ||
        iniContent(scratch, QStringLiteral("before.ini"), before, group, &wroteBefore) !=
            iniContent(scratch, QStringLiteral("after.ini"), after, QString(), &wroteAfter) ||
        !wroteBefore || !wroteAfter)
        return false;
    // Written only over the bytes that were read: a change made meanwhile is not overwritten.
    // The file is closed first: Windows does not replace a file that is open.
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const bool unchanged = file.readAll() == before;
    file.close();
    QSaveFile replacement(m_file);
    if (!unchanged || !replacement.open(QIODevice::WriteOnly) || replacement.write(after) != after.size() ||
        !replacement.commit())
        return false;
    m_settings->sync(); // reads the file again
    return true;
}

QString SettingsStore::problemLine() const
{
    if (m_problem.isEmpty())
        return QString();
    return QStringLiteral("Quib: impostazioni ignorate, %1: %2.")
        .arg(QDir::toNativeSeparators(m_file), m_problem);
}

void SettingsStore::useFile(const QString &iniFile)
{
    chosenFile() = iniFile;
}

QString SettingsStore::overrideFile()
{
    if (!chosenFile().isEmpty())
        return chosenFile();
    return qEnvironmentVariable("QUIB_SETTINGS_FILE");
}
