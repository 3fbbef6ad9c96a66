#include "core/settings_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringDecoder>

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
