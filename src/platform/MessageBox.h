#pragma once
// Message boxes as the application code asks for them. Both go through the current CUser.

#include "platform/CString.h"
#include "platform/WinTypes.h"

class CWnd;

// A box modal to the application's main window (or to the modal dialog open over it), captioned
// with the application's name (the executable's file name without its extension when there is
// no application object), with one button "确定"; with no icon in `type` it gets the exclamation
// icon. Returns IDOK once dismissed; the thread's events keep running meanwhile.
int AfxMessageBox(const CString& text, UINT type = MB_OK, UINT helpId = 0);
// A box owned by `owner` (nullptr: none) with `caption` (empty: the desktop's default title)
// and the icon `type` asks for. Returns IDOK once dismissed.
int MessageBoxW(CWnd* owner, const CString& text, const CString& caption, UINT type);
