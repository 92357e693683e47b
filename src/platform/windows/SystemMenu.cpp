#include "platform/windows/SystemMenu.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QTimer>

#include "platform/base/PlatformText.h"
#include "platform/windows/QtText.h"

SystemMenu::SystemMenu(bool minimisable) {
    if (minimisable) Append(SC_MINIMIZE, ToQString(LoadText(PlatformTextId::Minimize)));
    Append(SC_CLOSE, ToQString(LoadText(PlatformTextId::Close)));
}

void SystemMenu::Append(int command, const QString& text) {
    m_items.push_back({command, text});
}

void SystemMenu::AppendSeparator() {
    m_items.push_back({0, QString()});
}

int SystemMenu::Popup(QPoint at, QWidget* owner, OpenedBy openedBy) const {
    QMenu menu(owner);
    for (const Item& item : m_items) {
        if (item.command == 0) {
            menu.addSeparator();
            continue;
        }
        const qsizetype tab = item.text.indexOf(u'\t');
        QAction* action = menu.addAction(item.text.left(tab));
        action->setData(item.command);
        if (tab < 0) continue;
        // The shortcut the item names is the window's own; the menu only shows it, drawn as the
        // text after the tab would be, and does not take it while it is open.
        action->setShortcut(QKeySequence(item.text.mid(tab + 1), QKeySequence::PortableText));
        action->setShortcutContext(Qt::WidgetShortcut);
        action->setShortcutVisibleInContextMenu(true);
    }
    // As every menu of the desktop opened from the keyboard: the first item is current, and a
    // screen reader says so.
    if (openedBy == OpenedBy::Keyboard && !menu.actions().isEmpty()) {
        QAction* first = menu.actions().constFirst();
        QTimer::singleShot(0, &menu, [&menu, first] { menu.setActiveAction(first); });
    }
    const QAction* chosen = menu.exec(at);
    return chosen ? chosen->data().toInt() : 0;
}
