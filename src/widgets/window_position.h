#pragma once

#include <QPoint>
#include <QString>

#include <optional>

class QWidget;
class SettingsStore;

// Window edges are stored as decimal twips (1/1440 inch) and placed in pixels through the
// screen's logical DPI.
// A stored setting as a whole decimal number: ASCII digits, blanks around allowed, a leading
// minus only when negative numbers are; nullopt for anything else or more than 9 digits.
std::optional<int> decimalSetting(const QString &stored, bool allowNegative);

namespace Twips {
inline constexpr int defaultEdge = 1000;
// A decimal whole number, optionally negative; anything else gives fallback.
int fromSetting(const QString &stored, int fallback = defaultEdge);
int toPixels(int twips, qreal dpi);
int fromPixels(int pixels, qreal dpi);
} // namespace Twips

// Moves a window that is not on any screen onto the nearest one, and shrinks one larger than
// that screen to fit inside it.
void placeOnScreen(QWidget &window);

// Loads a window's left/top edge from two settings and saves them back. A window that was
// not moved saves the twips it was placed from, so positions do not creep by rounding.
class WindowPosition
{
public:
    WindowPosition(QString leftKey, QString topKey);

    void load(QWidget &window, const SettingsStore &settings);
    void save(const QWidget &window, SettingsStore &settings) const;
    // placeOnScreen(); a window pulled back but not moved by the user saves what it loaded.
    void keepOnScreen(QWidget &window);

private:
    QString m_leftKey;
    QString m_topKey;
    int m_leftTwips = Twips::defaultEdge;
    int m_topTwips = Twips::defaultEdge;
    QPoint m_placed;
    bool m_loaded = false;
};
