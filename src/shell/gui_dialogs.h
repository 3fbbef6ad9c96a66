#pragma once

#include "platform/dialogs.h"

// Real message boxes over the active window, and the system beep.
class GuiDialogs : public IDialogs
{
public:
    void messageBox(const QString &text) override;
    bool askOkCancel(const QString &prompt, const QString &title) override;
    void beep() override;
};
