#pragma once

#include "core/debug_texts.h"

#include <QObject>
#include <QPointer>

class frmVars;
class SettingsStore;
struct PanelIdentity;
struct ProgramState;

// The one way to the debug window: every read or write creates it (hidden, with its test
// data) when it does not exist, so the other subsystems only ever see IDebugTexts.
class DebugWindowAccess : public QObject, public IDebugTexts
{
    Q_OBJECT
public:
    // The window shows the panel as its owner holds it when the window is made.
    DebugWindowAccess(ProgramState &state, const PanelIdentity &panel, SettingsStore &settings,
                      QObject *parent = nullptr);
    ~DebugWindowAccess() override;

    frmVars &instance();
    // The live window, or null; never creates it.
    frmVars *existing() const;

    QString text(DebugBox box) override;
    void setText(DebugBox box, const QString &text) override;
    void append(DebugBox box, const QString &text) override;
    bool isChecked(DebugOption option) override;

private:
    ProgramState &m_state;
    const PanelIdentity &m_panel;
    SettingsStore &m_settings;
    QPointer<frmVars> m_window;
};
