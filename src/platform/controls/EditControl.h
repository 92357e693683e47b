#pragma once
// The single-line edit box of dialog templates ("Edit" without ES_MULTILINE). Any text can be
// typed; every change, typed or set, sends EN_CHANGE to the dialog. EM_SETSEL selects.

#include "platform/windows/DialogTemplate.h"

QWidget* CreateEditControl(const DialogItemTemplate& item, QWidget* parent);
