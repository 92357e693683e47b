#include "platform/dialogs/DialogAccessible.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QMenu>

#include "platform/dialogs/DialogWindow.h"
#include "platform/windows/AccessibleFactory.h"

namespace {

class DialogAccessible final : public QAccessibleWidget {
public:
    explicit DialogAccessible(DialogWindow* window) : QAccessibleWidget(window) {}

    // Asked each time: the object may be made before the window's controls are.
    QAccessible::Role role() const override { return RoleOf(widget()); }

    int childCount() const override {
        return QAccessibleWidget::childCount() + (OpenMenu() ? 1 : 0);
    }

    QAccessibleInterface* child(int index) const override {
        QMenu* menu = OpenMenu();
        if (menu && index == QAccessibleWidget::childCount())
            return QAccessible::queryAccessibleInterface(menu);
        return QAccessibleWidget::child(index);
    }

    int indexOfChild(const QAccessibleInterface* child) const override {
        QMenu* menu = OpenMenu();
        if (menu && child && child->object() == menu) return QAccessibleWidget::childCount();
        return QAccessibleWidget::indexOfChild(child);
    }

private:
    // A message offers no control that takes the keyboard but its push buttons.
    static QAccessible::Role RoleOf(const QWidget* window) {
        for (const QWidget* control : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (control->focusPolicy() != Qt::NoFocus &&
                !qobject_cast<const QAbstractButton*>(control))
                return QAccessible::Dialog;
        }
        return QAccessible::AlertMessage;
    }

    // The system menu while it is open: a popup of the window's own, not one of its controls.
    QMenu* OpenMenu() const {
        for (QMenu* menu : widget()->findChildren<QMenu*>(Qt::FindDirectChildrenOnly))
            if (menu->isVisible()) return menu;
        return nullptr;
    }
};

}  // namespace

void InstallDialogAccessibility() {
    InstallAccessibleFor<DialogWindow, DialogAccessible>();
}
