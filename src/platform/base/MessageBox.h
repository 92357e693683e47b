#pragma once
// Message boxes as the application code asks for them. Declared here so that code which needs
// nothing but sockets can ask the person; the program's front end defines both: the windows
// room for the window program (real modal boxes through its User seam), a terminal program its
// own.

#include "platform/base/CString.h"
#include "platform/base/ResourceModule.h"
#include "platform/base/WinTypes.h"

// A box modal to the application's main window (or to the modal dialog open over it), captioned
// with the application's name, with one button "确定"; with no icon in `type` it gets the
// exclamation icon. Returns IDOK once dismissed; the thread's events keep running meanwhile.
int AfxMessageBox(const CString& text, UINT type = MB_OK, UINT helpId = 0);
// The same with the string resource `idPrompt` as its text (empty when there is none); a
// `helpId` of -1 stands for `idPrompt`. Inline, so that it stays with its callers above the
// front end that defines the box.
inline int AfxMessageBox(UINT idPrompt, UINT type = MB_OK, UINT helpId = static_cast<UINT>(-1)) {
    return AfxMessageBox(LoadText(idPrompt), type,
                         helpId == static_cast<UINT>(-1) ? idPrompt : helpId);
}

// The application's name: the one the application object was given, else the executable's file
// name without its directory and extension.
CString AfxGetAppName();
// Gives the application its name; an empty one brings back the executable's.
void AfxSetAppName(const CString& name);
