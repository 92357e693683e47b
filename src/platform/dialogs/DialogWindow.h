#pragma once
// The window of a dialog, made from its template: a frame of the template's caption, font and
// size holding its controls in template order. The frame turns the window system's events into
// the dialog's messages:
// - the close box and Alt+F4: WM_SYSCOMMAND SC_CLOSE; Alt+Space: WM_SYSCOMMAND SC_KEYMENU;
// - a right click on no control: the system menu, whose choice comes as WM_SYSCOMMAND;
// - Shift+F10 and the Menu key: the focused control's own context menu, or the system menu at
//   that control when it has none (a push button);
// - Shift+F10 and the Menu key: the focused control's own context menu, or the system menu at
//   that control when it has none (a push button);
// - Enter: WM_COMMAND with the default push button's id, IDOK when there is none (a focused push
//   button takes Enter itself); Esc: WM_COMMAND IDCANCEL;
// - painting: WM_PAINT; F1: the application's help command.
// Its own procedure does the system's part of WM_SYSCOMMAND (SC_CLOSE sends WM_CLOSE, which
// becomes IDCANCEL; SC_MINIMIZE, SC_RESTORE; SC_KEYMENU shows the system menu) and fills the
// background for WM_ICONERASEBKGND.

#include <memory>

#include "platform/windows/DialogTemplate.h"

// The window of `dialog`, owned by `owner` (nullptr: none), hidden and modal to the whole
// application once shown. nullptr when a control is of a kind the layer does not offer.
std::unique_ptr<QWidget> CreateDialogWindow(const DialogTemplate& dialog, QWidget* owner);
// Puts the window where the template says: at 0, 0 centred over the owner when it is shown and
// not minimised, else on the screen; otherwise at its dialog-unit position from the owner's
// (or the screen's) top left; always inside the screen's work area.
void PlaceDialogWindow(QWidget* window, const DialogTemplate& dialog, QWidget* owner);
// The first control in template order that is a tab stop, enabled and not hidden, or nullptr.
QWidget* FirstTabStop(const QWidget* window);
// Shows the window's system menu at the global position x, y and sends the chosen command.
void TrackSystemMenu(QWidget* window, int x, int y);
