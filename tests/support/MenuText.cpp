/*
 * Joins an action's text and shortcut, leaving out a shortcut that is empty or hidden in context
 * menus.
 */
#include "support/MenuText.h"

#include <QAction>
#include <QKeySequence>

QString ShownMenuText(const QAction& action) {
    if (action.shortcut().isEmpty() || !action.isShortcutVisibleInContextMenu())
        return action.text();
    return action.text() + u'\t' + action.shortcut().toString(QKeySequence::NativeText);
}
