#pragma once

#include <QApplication>
#include <QCheckBox>
#include <QSettings>
#include <QStandardPaths>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QTest>

// Settings in a temporary folder for the whole test program, emptied before each case.
class TempSettings
{
public:
    TempSettings()
    {
        QStandardPaths::setTestModeEnabled(true);
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.path());
    }
    static void clear()
    {
        QSettings settings(QStringLiteral("Quib"), QStringLiteral("Quib"));
        settings.clear();
        settings.sync();
    }
    static QString value(const QString &key)
    {
        QSettings settings(QStringLiteral("Quib"), QStringLiteral("Quib"));
        return settings.value(QStringLiteral("Settings/") + key).toString();
    }
    static bool contains(const QString &key)
    {
        QSettings settings(QStringLiteral("Quib"), QStringLiteral("Quib"));
        return settings.contains(QStringLiteral("Settings/") + key);
    }
    static void setValue(const QString &key, const QString &value)
    {
        QSettings settings(QStringLiteral("Quib"), QStringLiteral("Quib"));
        settings.setValue(QStringLiteral("Settings/") + key, value);
        settings.sync();
    }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

// Visible top-level windows with this objectName.
inline QList<QWidget *> visibleWindows(const QString &objectName)
{
    QList<QWidget *> found;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->objectName() == objectName && w->isVisible())
            found << w;
    }
    return found;
}

// Clicks a check box on its indicator: a wide box ignores clicks beyond its caption.
inline void clickCheckBox(QCheckBox *box)
{
    QStyleOptionButton option;
    option.initFrom(box);
    const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
    QTest::mouseClick(box, Qt::LeftButton, {}, indicator.center());
}
