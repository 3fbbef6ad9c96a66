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
    // A value the store already holds is not written again: a run that changes nothing leaves
    // the file as the user wrote it, comments included.
    void setValue(const QString &key, const QString &value);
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

    // False when the store could not be written, or is a file that cannot be used. Lines QSettings does not
    // read (a "#" comment, a byte-order mark) make it report a format error, which is no failed write.
    bool sync();
    QSettings &raw() { return *m_settings; }
    // The file, or the registry key, these settings belong to, for the user to read.
    QString location() const;

    // Where the record of the updates is kept, apart from the user's settings so that a run
    // never rewrites them for it: Linux $XDG_STATE_HOME/Quib/LastUpdate.conf (default
    // ~/.local/state), the file "<settings file>.state" beside an INI settings file; on Windows
    // the settings' own registry key, which is then this store itself.
    SettingsStore &state();
    // Empty when the record shares this store (the registry).
    QString stateFile() const { return m_stateFile; }

    // Takes a group out of the settings file leaving every other line as it was (comments, a
    // byte-order mark, the order), and only when QSettings then reads exactly the other
    // settings it read before; false when it was left alone. Only for a file, never the registry.
    bool removeGroupFromFile(const QString &group);

private:
    void open(const QString &iniFile);
    std::unique_ptr<QSettings> m_settings;
    std::unique_ptr<SettingsStore> m_state;
    QString m_file;
    QString m_stateFile;
    QString m_problem;
    bool m_nativePaths = false;   // the user's own settings, not a file chosen for them
    bool m_privateFolder = false; // a folder made for it is the user's own (mode 0700)
};
