#include "widgets/plain_text_box.h"

#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTextCursor>

PlainTextBox::PlainTextBox(QWidget *parent) : QPlainTextEdit(parent)
{
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_writing)
            m_exactValid = false;
    });
}

QString PlainTextBox::text() const
{
    if (m_exactValid)
        return m_exact;
    return toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
}

void PlainTextBox::setText(const QString &text)
{
    const QScopedValueRollback<bool> writing(m_writing, true);
    m_exact = text;
    m_exactValid = true;
    setPlainText(text);
    scrollToEndIfFollowing();
}

void PlainTextBox::append(const QString &text)
{
    if (text.isEmpty())
        return;
    if (!m_exactValid) {
        // The user's edits become the base of the exact text from here on.
        m_exact = this->text();
        m_exactValid = true;
    }
    const QScopedValueRollback<bool> writing(m_writing, true);
    m_exact += text;
    // Insert at the end without disturbing the user's cursor or selection.
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    end.insertText(text);
    scrollToEndIfFollowing();
}

void PlainTextBox::scrollToEndIfFollowing()
{
    if (!m_followEnd)
        return;
    moveCursor(QTextCursor::End);
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}
