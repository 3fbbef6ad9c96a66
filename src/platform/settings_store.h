#pragma once

#include <QSettings>
#include <QString>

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
    SettingsStore() : m_settings(QStringLiteral("Quib"), QStringLiteral("Quib")) {}

    QString value(const QString &key, const QString &defaultValue = QString()) const
    {
        return m_settings.value(QStringLiteral("Settings/") + key, defaultValue).toString();
    }
    void setValue(const QString &key, const QString &value)
    {
        m_settings.setValue(QStringLiteral("Settings/") + key, value);
    }
    bool contains(const QString &key) const { return m_settings.contains(QStringLiteral("Settings/") + key); }

    // Device path configured for port n ("Ports/COM3"); empty when not set.
    QString portOverride(int port) const
    {
        return m_settings.value(QStringLiteral("Ports/COM%1").arg(port)).toString();
    }

    void sync() { m_settings.sync(); }
    QSettings &raw() { return m_settings; }

private:
    QSettings m_settings;
};
