#pragma once
// What a menu item shows, as the menu draws it: its text and, after a tab, its shortcut.

#include <QString>

class QAction;

// The text of `action` followed by "\t" and its shortcut as the menu draws it, when it has one.
QString ShownMenuText(const QAction& action);
