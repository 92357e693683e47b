#pragma once
// The read-only multi-line edit box of dialog templates ("Edit" with ES_MULTILINE and
// ES_READONLY). Its text is kept exactly as set; Enter goes to the dialog, Tab moves on.

#include "platform/windows/DialogTemplate.h"

// nullptr for a multi-line box that is not read-only, which the layer does not offer.
QWidget* CreateMultiLineEdit(const DialogItemTemplate& item, QWidget* parent);
