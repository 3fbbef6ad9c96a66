#include "widgets/window_position.h"

#include "core/settings_store.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {
// Far off any screen but still a size Qt accepts.
constexpr double maxPixels = QWIDGETSIZE_MAX;

QSizeF dpiOf(const QWidget &window)
{
    const QScreen *screen = window.screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return {96.0, 96.0};
    return {screen->logicalDotsPerInchX(), screen->logicalDotsPerInchY()};
}
} // namespace

std::optional<int> decimalSetting(const QString &stored, bool allowNegative)
{
    const QString text = stored.trimmed();
    const bool negative = allowNegative && text.startsWith(QLatin1Char('-'));
    const QStringView digits = QStringView(text).mid(negative ? 1 : 0);
    if (digits.isEmpty() || digits.size() > 9)
        return std::nullopt;
    for (const QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    const int value = digits.toInt();
    return negative ? -value : value;
}

namespace Twips {

int fromSetting(const QString &stored, int fallback)
{
    return decimalSetting(stored, true).value_or(fallback);
}

int toPixels(int twips, qreal dpi)
{
    if (!(dpi > 0))
        dpi = 96.0;
    const double pixels = std::round(twips * dpi / 1440.0);
    return int(std::clamp(pixels, -maxPixels, maxPixels));
}

int fromPixels(int pixels, qreal dpi)
{
    if (!(dpi > 0))
        dpi = 96.0;
    return int(std::lround(pixels * 1440.0 / dpi));
}

} // namespace Twips

WindowPosition::WindowPosition(QString leftKey, QString topKey)
    : m_leftKey(std::move(leftKey)), m_topKey(std::move(topKey))
{
}

void WindowPosition::load(QWidget &window, const SettingsStore &settings)
{
    m_leftTwips = Twips::fromSetting(settings.value(m_leftKey));
    m_topTwips = Twips::fromSetting(settings.value(m_topKey));
    const QSizeF dpi = dpiOf(window);
    m_placed = QPoint(Twips::toPixels(m_leftTwips, dpi.width()), Twips::toPixels(m_topTwips, dpi.height()));
    m_loaded = true;
    window.move(m_placed);
    keepOnScreen(window);
}

void WindowPosition::keepOnScreen(QWidget &window)
{
    const QPoint before = window.pos();
    placeOnScreen(window);
    // A window that was only pulled back still saves the place it was given.
    if (m_loaded && before == m_placed)
        m_placed = window.pos();
}

namespace {
// Squared distance from a point to a rectangle (0 inside).
qint64 distanceSquared(const QRect &r, QPoint p)
{
    const qint64 dx = p.x() < r.left() ? r.left() - p.x() : p.x() > r.right() ? p.x() - r.right() : 0;
    const qint64 dy = p.y() < r.top() ? r.top() - p.y() : p.y() > r.bottom() ? p.y() - r.bottom() : 0;
    return dx * dx + dy * dy;
}
} // namespace

void placeOnScreen(QWidget &window)
{
    const QRect frame = window.frameGeometry();
    const QRect inner = window.geometry();
    QScreen *nearest = nullptr;
    qint64 best = 0;
    for (QScreen *screen : QGuiApplication::screens()) {
        const qint64 d = distanceSquared(screen->availableGeometry(), frame.center());
        if (!nearest || d < best) {
            nearest = screen;
            best = d;
        }
    }
    if (!nearest)
        return;
    const QRect room = nearest->availableGeometry();
    // The frame around the client area, as far as it is known yet.
    const QMargins margins(inner.left() - frame.left(), inner.top() - frame.top(),
                           frame.right() - inner.right(), frame.bottom() - inner.bottom());
    const QSize roomInside = room.marginsRemoved(margins).size();
    QSize size = inner.size();
    if (size.width() > roomInside.width() || size.height() > roomInside.height()) {
        size = size.boundedTo(roomInside).expandedTo(window.minimumSize());
        window.resize(size);
    }
    const QSize outer = size.grownBy(margins);
    const int left =
        std::clamp(frame.left(), room.left(), std::max(room.left(), room.right() + 1 - outer.width()));
    const int top =
        std::clamp(frame.top(), room.top(), std::max(room.top(), room.bottom() + 1 - outer.height()));
    if (left != frame.left() || top != frame.top())
        window.move(left, top); // move() places the frame's corner
}

void WindowPosition::save(const QWidget &window, SettingsStore &settings) const
{
    const QPoint now = window.pos();
    const QSizeF dpi = dpiOf(window);
    const int left =
        m_loaded && now.x() == m_placed.x() ? m_leftTwips : Twips::fromPixels(now.x(), dpi.width());
    const int top =
        m_loaded && now.y() == m_placed.y() ? m_topTwips : Twips::fromPixels(now.y(), dpi.height());
    settings.setValue(m_leftKey, QString::number(left));
    settings.setValue(m_topKey, QString::number(top));
}
