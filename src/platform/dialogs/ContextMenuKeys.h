#pragma once
// The keyboard's ways to a context menu in a dialog: Shift+F10 and the Menu key.

class QWidget;

// Makes Shift+F10 and the Menu key in `frame` ask the focused control for its context menu, as a
// request from the keyboard (QContextMenuEvent::Keyboard). A control that has none (a push
// button) lets the request go up to the frame, whose contextMenuEvent answers it. Some window
// systems send such a request of their own for the Menu key, just before the key; the key then
// asks for nothing more, so one press opens one menu. Owned by `frame`.
void HandleContextMenuKeys(QWidget* frame);
