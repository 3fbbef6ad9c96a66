#include "shell/port_chooser.h"

#include "core/panel_identity.h"
#include "core/settings_store.h"
#include "shell/list_ports_command.h"
#include "widgets/accessible_roles.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QScrollBar>
#include <QStyledItemDelegate>

namespace {
constexpr int lastListedPort = 15;

// The chooser's entries keep the bare number as their text (what the combo shows and what a
// choice reads); the list draws the whole entry, device and state included.
constexpr int entryRole = Qt::UserRole + 1;
class PortEntryDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const QString entry = index.data(entryRole).toString();
        if (!entry.isEmpty())
            option->text = entry;
    }
};
} // namespace

QComboBox *PortChooser::build(QWidget *parent)
{
    auto *cmbCOM = new QComboBox(parent);
    m_box = cmbCOM;
    cmbCOM->setObjectName(QStringLiteral("cmbCOM"));
    nameComboByItsPurpose(cmbCOM);
    cmbCOM->setVisible(false);
    cmbCOM->setAccessibleName(QStringLiteral("Porta del pannello"));
    cmbCOM->setAccessibleDescription(QStringLiteral("Porta del pannello"));
    cmbCOM->setItemDelegate(new PortEntryDelegate(cmbCOM));
    return cmbCOM;
}

void PortChooser::load()
{
    m_box->clear();
    for (int port = 1; port <= lastListedPort; ++port)
        m_box->addItem(QString::number(port));
    // The scan writes "AddrPanel" only when a panel answers; "COMport" then holds its port.
    if (m_settings.contains(SettingsKeys::AddrPanel))
        m_panelFoundPort = m_panel.port;
    showCurrentPort();
}

void PortChooser::open()
{
    describeEachPort();
    showCurrentPort();
    m_box->setVisible(true);
    m_box->setFocus();
}

void PortChooser::notePanelFound()
{
    m_panelFoundPort = m_panel.port;
}

void PortChooser::describeEachPort()
{
    const QStringList states = describePorts(m_settings);
    int widest = 0;
    for (int i = 0; i < m_box->count(); ++i) {
        const int port = m_box->itemText(i).toInt();
        QString entry = m_box->itemText(i) + QStringLiteral(" \u2014 ") + states.value(port - 1);
        if (port == m_panelFoundPort)
            entry += QStringLiteral("  \u25c0 pannello trovato qui");
        m_box->setItemData(i, entry, entryRole);
        m_box->setItemData(i, entry, Qt::AccessibleTextRole);
        m_box->setItemData(i, entry, Qt::ToolTipRole);
        widest = qMax(widest, m_box->view()->fontMetrics().horizontalAdvance(entry));
    }
    // The list opens as wide as its longest entry, not as the combo box.
    m_box->view()->setMinimumWidth(widest + 4 * m_box->view()->fontMetrics().averageCharWidth() +
                                   m_box->view()->verticalScrollBar()->sizeHint().width());
}

void PortChooser::showCurrentPort()
{
    const int port = m_panel.port;
    if (port >= 1 && port <= m_box->count()) {
        m_box->setCurrentIndex(port - 1);
    } else {
        // A port beyond the list still shows its number.
        m_box->setCurrentIndex(-1);
        m_box->setPlaceholderText(QString::number(port));
    }
}
