#pragma once

// Original names (cmbCOM as its objectName): the chooser is the original program's, so it keeps
// them (CONTRIBUTING, "Two kinds of names").

class QComboBox;
class QWidget;
class SettingsStore;
struct PanelIdentity;

// The main window's port chooser, cmbCOM: the ports 1 to 15, each drawn in the open list with
// its device and state, and the port where the panel was last found marked.
class PortChooser
{
public:
    PortChooser(const PanelIdentity &panel, const SettingsStore &settings)
        : m_panel(panel), m_settings(settings)
    {
    }

    // Makes cmbCOM in parent, hidden until it is opened.
    QComboBox *build(QWidget *parent);
    // Lists the ports and chooses the panel's.
    void load();
    // Shows the chooser with each port's state, on the panel's port, and gives it the focus.
    void open();
    // The session found the panel on the current port: the chooser marks it.
    void notePanelFound();

private:
    void describeEachPort();
    void showCurrentPort();

    const PanelIdentity &m_panel;
    const SettingsStore &m_settings;
    QComboBox *m_box = nullptr;
    int m_panelFoundPort = 0; // where the panel was last found; 0: not known
};
