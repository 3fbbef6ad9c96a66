#pragma once

#include <QSettings>
#include <QString>

#include <memory>

// The persisted settings: QSettings("Quib", "Quib"), group "Settings"; port overrides
// in group "Ports". Every value is stored as text.
namespace SettingsKeys {
inline const QString COMport = QStringLiteral("COMport");
inline const QString AddrPanel = QStringLiteral("AddrPanel");
inline const QString MainLeft = QStringLiteral("MainLeft");
inline const QString MainTop = QStringLiteral("MainTop");
inline const QString VarsLeft = QStringLiteral("VarsLeft");
inline const QString VarsTop = QStringLiteral("VarsTop");
inline const QString ServiceBase = QStringLiteral("ServiceBase");
} // namespace SettingsKeys

class SettingsStore
{
public:
    // The user's settings, unless an INI file was chosen with useFile() or QUIB_SETTINGS_FILE.
    SettingsStore();
    // The settings kept in this INI file.
    explicit SettingsStore(const QString &iniFile);

    // Every SettingsStore made afterwards in this process uses this INI file; empty: the
    // user's settings again. The registry cannot be redirected, so tests and portable setups
    // need a file of their own.
    static void useFile(const QString &iniFile);
    // The INI file that stands in for the user's settings; empty when there is none.
    static QString overrideFile();

    QString value(const QString &key, const QString &defaultValue = QString()) const
    {
        return m_settings->value(QStringLiteral("Settings/") + key, defaultValue).toString();
    }
    void setValue(const QString &key, const QString &value)
    {
        m_settings->setValue(QStringLiteral("Settings/") + key, value);
    }
    bool contains(const QString &key) const
    {
        return m_settings->contains(QStringLiteral("Settings/") + key);
    }

    // Device path configured for port n ("Ports/COM3"); empty when not set.
    QString portOverride(int port) const
    {
        return m_settings->value(QStringLiteral("Ports/COM%1").arg(port)).toString();
    }

    // What is wrong with the settings file, when it is one that cannot be used (not a regular
    // file, unreadable, not an INI file): then nothing is read from it or written to it. Empty
    // when it is fine or absent.
    QString problem() const { return m_problem; }
    // "Quib: impostazioni ignorate, <file>: <problem>." for the progress log or standard error.
    QString problemLine() const;

    void sync() { m_settings->sync(); }
    QSettings &raw() { return *m_settings; }

private:
    void open(const QString &iniFile);
    std::unique_ptr<QSettings> m_settings;
    QString m_file;
    QString m_problem;
};
