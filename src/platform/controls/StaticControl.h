#pragma once
// The static controls of dialog templates ("Static"): a text (SS_LEFT, wrapped at words; "&"
// marks an access key unless SS_NOPREFIX) or an icon (SS_ICON), whose resource the item gives
// by number and which is shown at the standard icon size, the control taking that size.

#include "platform/windows/DialogTemplate.h"

QWidget* CreateStaticControl(const DialogItemTemplate& item, QWidget* parent);
