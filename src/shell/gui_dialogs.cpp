#include "shell/gui_dialogs.h"

#include <QApplication>
#include <QMessageBox>

void GuiDialogs::messageBox(const QString &text)
{
    // Every box of a session reports a fault.
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Quib"), text, QMessageBox::Ok, m_parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

bool GuiDialogs::askOkCancel(const QString &prompt, const QString &title)
{
    QMessageBox box(QMessageBox::Question, title, prompt, QMessageBox::Ok | QMessageBox::Cancel, m_parent);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Cancel);
    return box.exec() == QMessageBox::Ok;
}

void GuiDialogs::beep()
{
    QApplication::beep();
}
