#pragma once

// Original names (frmVars, Form_Load, frResponces): the code does what the original program's did,
// so it keeps them; our own helpers are in Qt style (CONTRIBUTING, "Two kinds of names").

#include "core/debug_texts.h"
#include "widgets/window_position.h"

#include <QHash>
#include <QWidget>

class PlainTextBox;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class SettingsStore;
struct PanelIdentity;
struct ProgramState;

// The debug window: local test data, the panel simulator's reply fields, the write-to-panel
// switch and the traffic and debug logs. Reach it only through DebugWindowAccess.
class frmVars : public QWidget
{
    Q_OBJECT
public:
    frmVars(ProgramState &state, const PanelIdentity &panel, SettingsStore &settings,
            QWidget *parent = nullptr);

    QString text(DebugBox box) const;
    void setText(DebugBox box, const QString &text);
    void append(DebugBox box, const QString &text);
    bool isChecked(DebugOption option) const;

    void Form_Load();
    void Form_Unload();
    void chkDbgCOM_Click();
    void chkDbgUseLocalFiles_Click();
    void cmdPanel1_Click();
    void cmdPanel2_Click();
    void cmdPanel3_Click();

signals:
    // The window is closing; it deletes itself right after.
    void unloaded();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void buildControls();
    void buildOptions();
    void buildSimulator();
    void buildTexts();
    void layOut();
    // Each reply field gets its command's text here, or none.
    void setReplies(const QHash<QString, QString> &replies);
    void setDataBoxesEditable(bool on);
    PlainTextBox *multiLineBox(DebugBox box) const;
    QLineEdit *singleLineBox(DebugBox box) const;

    // The controls keep their original names, as members and as objectName.
    QCheckBox *chkDbgUseLocalFiles;
    QCheckBox *chkDbgEmulator;
    QCheckBox *chkDbgCOM;
    QGroupBox *frResponces;
    QPushButton *cmdPanel1;
    QPushButton *cmdPanel2;
    QPushButton *cmdPanel3;
    QLabel *Label1;
    QLabel *Label2;
    // The reply fields (txtSLPE ...) with their labels, and the data sets' boxes (rtfEstr ...,
    // txtMsg) with their headings, are made from their tables: reach them through text() and
    // setText() by DebugBox, or by objectName.
    QLabel *lblGstrAddrPanel;
    PlainTextBox *rtfDbg;
    PlainTextBox *rtfCOM;

    QHash<DebugBox, PlainTextBox *> m_multiLine;
    QHash<DebugBox, QLineEdit *> m_singleLine;
    QHash<DebugBox, QLabel *> m_headings; // above the data sets' boxes

    ProgramState &m_state;
    const PanelIdentity &m_panel;
    SettingsStore &m_settings;
    WindowPosition m_position;
    bool m_unloaded = false;
};
