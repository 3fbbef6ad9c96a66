#include "shell/widgets/window_position.h"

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
