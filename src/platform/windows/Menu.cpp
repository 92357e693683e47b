/*
 * Keeps menu items as plain data and builds a Qt menu from them only while the popup is shown. The
 * chosen action carries its command back as the action's data.
 */
#include "platform/windows/Menu.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QWidget>

BOOL CMenu::AppendMenu(UINT nFlags, UINT_PTR nIDNewItem, const CString& text) {
    const bool separator = (nFlags & MF_SEPARATOR) != 0;
    // A separator is stored with id 0 and no text, whatever the caller passed, which is what the
    // getters then report.
    m_items.push_back(
        {nFlags, separator ? 0 : static_cast<UINT>(nIDNewItem), separator ? CString() : text});
    return TRUE;
}

UINT CMenu::GetMenuItemID(int position) const {
    if (position < 0 || position >= GetMenuItemCount()) return static_cast<UINT>(-1);
    return m_items[position].id;
}

UINT CMenu::GetMenuState(UINT position, UINT) const {
    if (position >= m_items.size()) return static_cast<UINT>(-1);
    return m_items[position].flags;
}

int CMenu::GetMenuString(UINT position, CString& text, UINT) const {
    // A position past the end also clears the caller's text and gives 0.
    text = position < m_items.size() ? m_items[position].text : CString();
    return text.GetLength();
}

UINT CMenu::TrackPopupMenu(int x, int y, HWND owner) const {
    QMenu menu(owner);
    for (const Item& item : m_items) {
        if (item.flags & MF_SEPARATOR) {
            menu.addSeparator();
            continue;
        }
        QAction* action = menu.addAction(QString::fromStdU16String(item.text.Str()));
        // The id travels with the action, so the result does not depend on the item's position or
        // text.
        action->setData(item.id);
        action->setEnabled((item.flags & MF_GRAYED) == 0);
    }
    QAction* chosen = menu.exec(QPoint(x, y));
    // exec returns null when the menu is dismissed. A command with id 0 would look the same to the
    // caller, so commands need nonzero ids.
    return chosen ? chosen->data().toUInt() : 0;
}
