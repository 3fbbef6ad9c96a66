#pragma once

#include "running_under_wine.h"
#include "test_settings.h"

#include <QApplication>
#include <QCheckBox>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>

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

// QTEST_MAIN on a 1920 x 1440 offscreen screen: the 940 x 600 debug window is placed from its
// twips only where it fits, which offscreen's default 800 x 600 screen is not. Set here, not
// by ctest, so that it also holds under Wine, which passes on no QT_ variable.
template <typename TestObject> int execOnLargeScreen(int argc, char *argv[])
{
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen")
        qputenv("QT_QPA_PLATFORM",
                "offscreen:configfile=" QUIB_SOURCE_DIR "/tests/gui/screen-1920x1440.json");
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestObject test;
    return QTest::qExec(&test, argc, argv);
}
