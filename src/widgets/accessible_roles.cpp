#include "widgets/accessible_roles.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QStringList>

namespace {
const char *const namedComboProperty = "quibNamedCombo";

class NamedComboAccessible : public QAccessibleWidget
{
public:
    explicit NamedComboAccessible(QComboBox *box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

    QComboBox *box() const { return static_cast<QComboBox *>(widget()); }

    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Name:
            return box()->accessibleName();
        case QAccessible::Value:
            return box()->currentText();
        default:
            return QAccessibleWidget::text(t);
        }
    }
    // The list that opens is its only child, as in Qt's own combo box.
    int childCount() const override { return 1; }
    QAccessibleInterface *child(int index) const override
    {
        return index == 0 ? QAccessible::queryAccessibleInterface(box()->view()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        return child && child->object() == box()->view() ? 0 : -1;
    }
    QStringList actionNames() const override
    {
        return QStringList{showMenuAction(), pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString &action) override
    {
        if (action == showMenuAction() || action == pressAction())
            box()->showPopup();
        else
            QAccessibleWidget::doAction(action);
    }
};

QAccessibleInterface *quibFactory(const QString &className, QObject *object)
{
    // A top-level window of its own (the debug window) is a frame, not a filler.
    if (className == QLatin1String("frmVars") && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Window);
    if (className == QLatin1String("QComboBox") && object->property(namedComboProperty).toBool())
        return new NamedComboAccessible(static_cast<QComboBox *>(object));
    return nullptr;
}
} // namespace

void installAccessibleRoles()
{
    static const bool installed = [] {
        QAccessible::installFactory(quibFactory);
        return true;
    }();
    Q_UNUSED(installed)
}

void nameComboByItsPurpose(QComboBox *box)
{
    installAccessibleRoles();
    box->setProperty(namedComboProperty, true);
}
