#pragma once
// The program's dialog templates.

#include "platform/windows/DialogTemplate.h"

// IDD_MAIN_DIALOG: the main window.
extern const DialogTemplate kMainDialogTemplate;
// IDD_ABOUT_DIALOG: the About box.
extern const DialogTemplate kAboutDialogTemplate;
