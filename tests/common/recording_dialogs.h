#pragma once

#include "core/dialogs.h"

#include <QString>
#include <QStringList>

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
