#include "widgets/shortcut_button.h"

#include <QStyleOptionButton>
#include <QStylePainter>

ShortcutButton::ShortcutButton(const QString &caption, QChar letter, QWidget *parent)
    : QPushButton(caption, parent)
{
    QString marked = caption;
    marked.replace(QLatin1Char('&'), QStringLiteral("&&"));
    const qsizetype at = marked.indexOf(letter, 0, Qt::CaseInsensitive);
    if (at >= 0) {
        marked.insert(at, QLatin1Char('&'));
        setShortcut(QKeySequence(Qt::ALT | Qt::Key(letter.toUpper().unicode())));
    }
    m_marked = marked;
}

void ShortcutButton::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text = m_marked;
    painter.drawControl(QStyle::CE_PushButton, option);
}
