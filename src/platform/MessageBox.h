#pragma once
// Message boxes as the application code asks for them. Both go through the current CUser.

#include "platform/CString.h"
#include "platform/WinTypes.h"

// A box modal to the application's main window, captioned with the application's title; with
// no icon in `type` it gets the exclamation icon. Returns IDOK once dismissed.
int AfxMessageBox(const CString& text, UINT type = MB_OK, UINT helpId = 0);
