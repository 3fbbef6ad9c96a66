#pragma once

#include "core/dialogs.h"

#include <QPointer>
#include <QWidget>

// Real message boxes over the main window, and the system beep.
class GuiDialogs : public IDialogs
{
public:
    // Boxes belong to this window (the main window), not to whichever window is active.
    void setParentWindow(QWidget *window) { m_parent = window; }

    void messageBox(const QString &text) override;
    bool askOkCancel(const QString &prompt, const QString &title) override;
    void beep() override;

private:
    QPointer<QWidget> m_parent;
};
