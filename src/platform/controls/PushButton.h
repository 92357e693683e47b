#pragma once
// The push button of dialog templates ("Button" with BS_PUSHBUTTON or BS_DEFPUSHBUTTON): a click,
// Space, or Enter while it has the focus sends BN_CLICKED to the dialog.

#include "platform/windows/DialogTemplate.h"

// Makes the button of `item` in `parent`.
QWidget* CreatePushButton(const DialogItemTemplate& item, QWidget* parent);
