#pragma once

#include "core/data_sets.h"
#include "core/debug_box.h"

#include <QHash>
#include <QString>

// The shared texts that live in the debug window (frmVars). Every read or write goes
// through this interface so the window can be created on first reference.
class IDebugTexts
{
public:
    virtual ~IDebugTexts() = default;
    virtual QString text(DebugBox box) = 0;
    virtual void setText(DebugBox box, const QString &text) = 0;
    virtual void append(DebugBox box, const QString &text) { setText(box, this->text(box) + text); }
    virtual bool isChecked(DebugOption option) = 0;
};

// What the debug window holds when it is created, besides the data sets' test texts.
namespace DebugDefaults {
QString comText(); // "dati su COM"
// The reply-field name for an identification command ("SLPE" -> txtSLPE); false if none.
bool replyBoxFor(const QString &command, DebugBox *box);
} // namespace DebugDefaults

// The debug window's texts without a window: for --update and for tests.
class MemoryDebugTexts : public IDebugTexts
{
public:
    MemoryDebugTexts() { load(); }
    // The window's load routine: test data back, logs and options cleared.
    void load();
    QString text(DebugBox box) override { return m_text.value(box); }
    void setText(DebugBox box, const QString &text) override { m_text[box] = text; }
    void append(DebugBox box, const QString &text) override { m_text[box] += text; }
    bool isChecked(DebugOption option) override { return m_options.value(option); }
    void setChecked(DebugOption option, bool on) { m_options[option] = on; }

private:
    QHash<DebugBox, QString> m_text;
    QHash<DebugOption, bool> m_options;
};
