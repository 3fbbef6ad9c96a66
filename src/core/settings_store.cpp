#include "core/settings_store.h"

namespace {
QString &chosenFile()
{
    static QString file;
    return file;
}
} // namespace

SettingsStore::SettingsStore()
{
    const QString file = overrideFile();
    if (file.isEmpty())
        m_settings = std::make_unique<QSettings>(QStringLiteral("Quib"), QStringLiteral("Quib"));
    else
        m_settings = std::make_unique<QSettings>(file, QSettings::IniFormat);
}

SettingsStore::SettingsStore(const QString &iniFile)
    : m_settings(std::make_unique<QSettings>(iniFile, QSettings::IniFormat))
{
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
