#pragma once

#include <QPushButton>

// A button with an Alt shortcut on one letter of its caption. The caption's text stays as it
// is (text() has no '&'); the letter is only drawn underlined.
class ShortcutButton : public QPushButton
{
    Q_OBJECT
public:
    // letter: the caption's character to underline; Alt + that letter clicks the button.
    ShortcutButton(const QString &caption, QChar letter, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_marked; // the caption with '&' before the letter, as the style draws mnemonics
};
