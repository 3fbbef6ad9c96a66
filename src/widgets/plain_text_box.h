#pragma once

#include <QPlainTextEdit>
#include <QString>

// A multi-line box whose text reads back exactly as it was written (CR LF, lone CR, any
// bytes), which QTextDocument alone does not do. Once the user edits it, the text is what
// the box shows, with lines joined by CR LF.
class PlainTextBox : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit PlainTextBox(QWidget *parent = nullptr);

    QString text() const;
    void setText(const QString &text);
    void append(const QString &text);
    // Keep the last line in view after every write (the progress log).
    void setFollowEnd(bool on) { m_followEnd = on; }

private:
    void scrollToEndIfFollowing();

    QString m_exact;
    bool m_exactValid = true;
    bool m_writing = false;
    bool m_followEnd = false;
};
