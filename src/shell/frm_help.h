#pragma once

// Original names (frmHelp, Form_Load): the code does what the original program's did, so it keeps
// them; our own helpers are in Qt style (CONTRIBUTING, "Two kinds of names").

#include <QStringList>
#include <QWidget>

class PlainTextBox;
class QPushButton;
class QTextEdit;

// The help window "Guida": the installation guide and the short procedure. Each press of
// the help button makes a new one; it deletes itself when closed.
class frmHelp : public QWidget
{
    Q_OBJECT
public:
    explicit frmHelp(QWidget *parent = nullptr);

    // The short procedure, one entry per line, without line ends.
    static QStringList shortProcedure();
    // The guide's paragraphs, without the empty paragraphs between them.
    static QStringList guideParagraphs();

    void Form_Load();
    void OKButton_Click();

    QTextEdit *rtfHelp;
    PlainTextBox *txtHelp;
    QPushButton *OKButton;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fillGuide();
};
