#pragma once

// Original names (imgBanner as its objectName): the banner is the original program's, so it
// keeps them (CONTRIBUTING, "Two kinds of names").

#include "core/banner_view.h"

#include <QObject>
#include <QPixmap>
#include <QSize>

class QImage;
class QLabel;
class QWidget;

// A banner picture for a place of box (in layout units) on a screen of the given pixel
// ratio: fitted into the box when larger, in the screen's own pixels.
QPixmap bannerPixmap(const QImage &image, QSize box, qreal ratio);

// The main window's banner, imgBanner: the program's picture until a banner is loaded, its
// link cursor, and its click by the mouse or the keyboard, as the session sees it.
class WindowBanner : public QObject, public IBannerView
{
    Q_OBJECT
public:
    // Makes imgBanner in parent. The banner shows in place of the version label, and comes
    // before the log in the Tab order while it has a link.
    QLabel *build(QWidget *parent, QWidget *versionLabel, QWidget *log);

    bool loadBannerPicture(const QString &path) override;
    void showBanner() override;
    void setLinkCursor(bool on) override;

    // The program's picture (also the window icon); null if it could not be read.
    const QPixmap &logo() const { return m_logo; }

signals:
    // A click, or Enter or Space while it has the focus.
    void clicked();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLabel *m_label = nullptr;
    QWidget *m_versionLabel = nullptr;
    QWidget *m_log = nullptr;
    QPixmap m_logo;
    QPixmap m_banner;
    bool m_doubleClick = false;
};
