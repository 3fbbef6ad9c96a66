#pragma once

// The one way a test gets settings: while a TestSettings lives, every SettingsStore of the
// process reads and writes a temporary INI file, and keeps its update record in the state
// file beside it. QSettings::setPath cannot redirect the
// Windows registry, so nothing else keeps a test away from the user's own settings.

#include "core/settings_store.h"

#include <QDir>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>

class TestSettings
{
public:
    TestSettings() : m_before(SettingsStore::overrideFile())
    {
        QStandardPaths::setTestModeEnabled(true);
        SettingsStore::useFile(file());
    }
    // One made inside another's life hands the other's file back.
    ~TestSettings() { SettingsStore::useFile(m_before); }
    TestSettings(const TestSettings &) = delete;
    TestSettings &operator=(const TestSettings &) = delete;

    bool isValid() const { return m_dir.isValid(); }
    QString file() const { return m_dir.filePath(QStringLiteral("Quib.ini")); }
    QString folder() const { return m_dir.path(); }

    // A program started as its own process uses the same file.
    void passTo(QProcessEnvironment &env) const
    {
        env.insert(QStringLiteral("QUIB_SETTINGS_FILE"), QDir::toNativeSeparators(file()));
    }

    // The settings and the record.
    static void clear()
    {
        SettingsStore store;
        store.raw().clear();
        store.sync();
        store.state().raw().clear();
        store.state().sync();
    }
    static QString value(const QString &key) { return SettingsStore().value(key); }
    static bool contains(const QString &key) { return SettingsStore().contains(key); }
    static void setValue(const QString &key, const QString &value)
    {
        SettingsStore store;
        store.setValue(key, value);
        store.sync();
    }
    // Port n's device, as a user sets it in the group "Ports".
    static void setPort(int port, const QString &device)
    {
        SettingsStore store;
        store.raw().setValue(QStringLiteral("Ports/COM%1").arg(port), device);
        store.sync();
    }

private:
    QString m_before;
    QTemporaryDir m_dir;
};
