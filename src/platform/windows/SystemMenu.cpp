#include "platform/windows/SystemMenu.h"

#include <QAction>
#include <QMenu>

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

int SystemMenu::Popup(QPoint at, QWidget* owner) const {
    QMenu menu(owner);
    for (const Item& item : m_items) {
        if (item.command == 0)
            menu.addSeparator();
        else
            menu.addAction(item.text)->setData(item.command);
    }
    const QAction* chosen = menu.exec(at);
    return chosen ? chosen->data().toInt() : 0;
}
