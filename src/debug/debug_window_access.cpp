#include "debug/debug_window_access.h"

#include "debug/frm_vars.h"

DebugWindowAccess::DebugWindowAccess(ProgramState &state, const PanelIdentity &panel, SettingsStore &settings,
                                     QObject *parent)
    : QObject(parent), m_state(state), m_panel(panel), m_settings(settings)
{
}

DebugWindowAccess::~DebugWindowAccess()
{
    delete m_window.data();
}

frmVars &DebugWindowAccess::instance()
{
    if (!m_window) {
        auto *window = new frmVars(m_state, m_panel, m_settings);
        // A closing window is gone for every later reference, even before Qt deletes it.
        connect(window, &frmVars::unloaded, this, [this, window] {
            if (m_window == window)
                m_window.clear();
        });
        m_window = window;
    }
    return *m_window;
}

QString DebugWindowAccess::text(DebugBox box)
{
    return instance().text(box);
}

void DebugWindowAccess::setText(DebugBox box, const QString &text)
{
    instance().setText(box, text);
}

void DebugWindowAccess::append(DebugBox box, const QString &text)
{
    instance().append(box, text);
}

bool DebugWindowAccess::isChecked(DebugOption option)
{
    return instance().isChecked(option);
}

frmVars *DebugWindowAccess::existing() const
{
    return m_window.data();
}
