#pragma once
// A menu as a list of items: commands with a text and separators. A window's system menu is one;
// it is shown as a popup whose chosen command goes to the window as WM_SYSCOMMAND.

#include <vector>

#include "platform/base/CString.h"
#include "platform/base/WinUser.h"

class CMenu {
public:
    CMenu() = default;
    CMenu(const CMenu&) = delete;
    CMenu& operator=(const CMenu&) = delete;

    // Appends a separator (MF_SEPARATOR) or a command `nIDNewItem` with `text` (MF_STRING, with
    // MF_GRAYED for one that cannot be chosen). "&" marks the access key, "\t" starts the
    // shortcut text. Returns TRUE.
    BOOL AppendMenu(UINT nFlags, UINT_PTR nIDNewItem = 0, const CString& text = {});
    int GetMenuItemCount() const { return static_cast<int>(m_items.size()); }
    // The command of the item at `position`; 0 for a separator, -1 (as UINT) past the end.
    UINT GetMenuItemID(int position) const;
    // The flags the item at `position` was appended with; -1 (as UINT) past the end.
    UINT GetMenuState(UINT position, UINT nFlags = MF_BYPOSITION) const;
    // Copies the item's text into `text` and returns its length; 0 for a separator.
    int GetMenuString(UINT position, CString& text, UINT nFlags = MF_BYPOSITION) const;

    // Shows the menu as a popup at the global position x, y and waits, running the thread's
    // events, until an item is chosen or the menu is dismissed. Returns the chosen command, or
    // 0 when none was chosen.
    UINT TrackPopupMenu(int x, int y, HWND owner) const;

private:
    struct Item {
        UINT flags;
        UINT id;
        CString text;
    };
    std::vector<Item> m_items;
};
