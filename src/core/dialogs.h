#pragma once

#include <QString>

// Message boxes and the beep. The GUI shows real boxes; --update writes them to stderr.
class IDialogs
{
public:
    virtual ~IDialogs() = default;
    // Modal box with an OK button only and the program's title ("Quib") as caption.
    virtual void messageBox(const QString &text) = 0;
    // Modal OK/Cancel box without icon; true when the user chose OK.
    virtual bool askOkCancel(const QString &prompt, const QString &title) = 0;
    virtual void beep() = 0;
};
