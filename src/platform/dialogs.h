#pragma once

#include <QString>
#include <QStringList>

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

// Records every box and answers OK (or what okCancelAnswer says).
class RecordingDialogs : public IDialogs
{
public:
    void messageBox(const QString &text) override { messages << text; }
    bool askOkCancel(const QString &prompt, const QString &title) override
    {
        okCancelPrompts << prompt;
        okCancelTitles << title;
        return okCancelAnswer;
    }
    void beep() override { ++beeps; }

    QStringList messages;
    QStringList okCancelPrompts;
    QStringList okCancelTitles;
    bool okCancelAnswer = true;
    int beeps = 0;
};
