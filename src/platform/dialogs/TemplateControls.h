#pragma once
// The controls a dialog template can hold, made as the toolkit's widgets: a push button
// (PushButton), a single-line edit box (QLineEdit), the read-only multi-line box
// (LargeTextView), a static text or icon (QLabel) and the IPv4 address field (AddressEdit).

#include "platform/windows/DialogTemplate.h"

class QWidget;

// The control of `item` in `parent`, its text from the string resources; nullptr for a kind the
// layer does not offer (a multi-line box that can be edited, a button that is not a push
// button, an unknown kind).
QWidget* MakeTemplateControl(const DialogItemTemplate& item, QWidget* parent);
// The size of an icon in a static control, and of the icons the window system shows.
inline constexpr int kStandardIconSize = 32;
