#pragma once
// A window's system menu: the window commands it offers, then whatever the program appends. It
// pops up as a menu of its own (Alt+Space, a right click on the window's free area) and hands
// back the command chosen.

#include <QPoint>
#include <QString>
#include <vector>

class QWidget;

// The window commands; the four low bits of a command are the system's own.
inline constexpr int SC_MINIMIZE = 0xF020;
inline constexpr int SC_CLOSE = 0xF060;
inline constexpr int SC_KEYMENU = 0xF100;
inline constexpr int SC_RESTORE = 0xF120;

class SystemMenu {
public:
    struct Item {
        int command;   // 0 for a separator
        QString text;  // "&" marks the access key, "\t" starts the shortcut text
    };

    // The window commands of a window that can (or cannot) be minimised.
    explicit SystemMenu(bool minimisable);

    void Append(int command, const QString& text);
    void AppendSeparator();
    const std::vector<Item>& Items() const { return m_items; }

    // Shows the menu at the global position `at` over `owner` and waits, running the thread's
    // events, until an item is chosen or the menu is dismissed. Returns the chosen command, or 0.
    // Opened from the keyboard, it starts on its first item. Each item shows its text and, after
    // the "\t", its shortcut; to assistive technology the text is the item's name and the
    // shortcut its own attribute.
    enum class OpenedBy { Pointer, Keyboard };
    int Popup(QPoint at, QWidget* owner, OpenedBy openedBy = OpenedBy::Pointer) const;

private:
    std::vector<Item> m_items;
};
