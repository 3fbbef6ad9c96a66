#include "shell/window_banner.h"

#include "shell/regular_file.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QResource>

#include <utility>

namespace {
const QString linkCursorResource = QStringLiteral(":/cursors/link.png");
const QSize bannerBox(360, 72);
// Drawn at the size it is shown: no scaling at start-up.
constexpr int logoSide = 72;
const QString logoResource = QStringLiteral(":/icons/quib-72.argb");
const QString logoResource2x = QStringLiteral(":/icons/quib-144.argb");

// The picture as raw pixels (resources/render-images.sh makes them from the PNG files):
// decoding a PNG first loads the list of image plugins and touches libpng and zlib, all
// before the first paint. Null if the resource is not what the name says.
QImage rawPicture(const QString &path, int side)
{
    const QResource resource(path);
    const qsizetype bytesPerLine = qsizetype(side) * 4;
    if (!resource.isValid() || resource.compressionAlgorithm() != QResource::NoCompression ||
        resource.size() != bytesPerLine * side)
        return {};
    // The bytes stay where the resource has them: the pixmap made from this is a copy.
    return QImage(resource.data(), side, side, bytesPerLine, QImage::Format_ARGB32);
}
} // namespace

QLabel *WindowBanner::build(QWidget *parent, QWidget *versionLabel, QWidget *log)
{
    m_versionLabel = versionLabel;
    m_log = log;
    auto *imgBanner = new QLabel(parent);
    m_label = imgBanner;
    imgBanner->setObjectName(QStringLiteral("imgBanner"));
    imgBanner->setFixedSize(bannerBox);
    imgBanner->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    imgBanner->installEventFilter(this);
    imgBanner->setAccessibleName(QStringLiteral("Banner"));
    imgBanner->setAccessibleDescription(
        QStringLiteral("Un clic apre il collegamento del banner, se ce n'è uno"));
    // Reached by Tab only while it has a link to open (Enter or Space opens it).
    imgBanner->setFocusPolicy(Qt::NoFocus);
    // The design-time picture until a banner is loaded; made once, it is the window icon too.
    const qreal ratio = qGuiApp->devicePixelRatio();
    m_logo = QPixmap::fromImage(ratio > 1 ? rawPicture(logoResource2x, 2 * logoSide)
                                          : rawPicture(logoResource, logoSide));
    if (ratio > 1)
        m_logo.setDevicePixelRatio(2); // sharp at 200 %, the same size on the screen
    if (!m_logo.isNull())
        imgBanner->setPixmap(m_logo.deviceIndependentSize().height() <= bannerBox.height()
                                 ? m_logo
                                 : m_logo.scaled(bannerBox, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    return imgBanner;
}

bool WindowBanner::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_label && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
            emit clicked();
            return true;
        }
    } else if (watched == m_label &&
               (event->type() == QEvent::MouseButtonDblClick || event->type() == QEvent::MouseButtonPress)) {
        // The release after a double-click is the second half of one gesture, not a click.
        m_doubleClick = event->type() == QEvent::MouseButtonDblClick;
    } else if (watched == m_label && event->type() == QEvent::MouseButtonRelease) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        const bool secondOfDouble = std::exchange(m_doubleClick, false);
        if (!secondOfDouble && mouse->button() == Qt::LeftButton &&
            m_label->rect().contains(mouse->position().toPoint()))
            emit clicked();
    }
    return QObject::eventFilter(watched, event);
}

bool WindowBanner::loadBannerPicture(const QString &path)
{
    // Read through the one bounded, non-blocking reader of the data folder: a FIFO there must
    // not stop the window from ever appearing.
    const std::optional<QByteArray> bytes = readRegularFile(path, BannerPictureLimit);
    if (!bytes)
        return false;
    QBuffer buffer;
    buffer.setData(*bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    const QImage image = reader.read();
    if (image.isNull())
        return false;
    m_banner = bannerPixmap(image, bannerBox, m_label->devicePixelRatioF());
    m_label->setPixmap(m_banner);
    return true;
}

QPixmap bannerPixmap(const QImage &image, QSize box, qreal ratio)
{
    if (image.isNull() || box.isEmpty())
        return {};
    if (!(ratio > 0))
        ratio = 1.0;
    // Its place is measured in the layout's units; it is scaled once, straight to the
    // screen's pixels, so the painter draws it 1:1 at any scale factor.
    QSize shown = image.size();
    if (shown.width() > box.width() || shown.height() > box.height())
        shown = shown.scaled(box, Qt::KeepAspectRatio);
    const QSize pixels = (QSizeF(shown.expandedTo(QSize(1, 1))) * ratio).toSize();
    QPixmap pixmap = QPixmap::fromImage(
        pixels == image.size() ? image
                               : image.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

void WindowBanner::showBanner()
{
    m_label->setVisible(true);
    m_versionLabel->setVisible(false);
}

void WindowBanner::setLinkCursor(bool on)
{
    QLabel *banner = m_label;
    banner->setFocusPolicy(on ? Qt::StrongFocus : Qt::NoFocus);
    if (on)
        QWidget::setTabOrder(banner, m_log); // a control without focus had no place
    banner->setAccessibleName(on ? QStringLiteral("Banner, collegamento: Invio per aprirlo")
                                 : QStringLiteral("Banner"));
    if (!on) {
        banner->unsetCursor();
        return;
    }
    const QPixmap cursor(linkCursorResource);
    // The hand's fingertip is the hot spot, not the middle of the picture.
    banner->setCursor(cursor.isNull() ? QCursor(Qt::PointingHandCursor) : QCursor(cursor, 12, 1));
}
