#pragma once
// The seam to the person in front of the program. Every message box goes through the current
// CUser: the real one shows a modal box with its own event loop; tests install a scripted user
// that records what it is shown and decides when to dismiss it.

#include "platform/base/CString.h"
#include "platform/base/WinTypes.h"

class QWidget;

struct MessageBoxRequest {
    CString text;
    CString caption;           // empty: the system's default title
    UINT type = MB_OK;         // MB_OK with an MB_ICON* value
    QWidget* owner = nullptr;  // the window the box is modal to, or none
};

class CUser {
public:
    virtual ~CUser() = default;
    // Shows the box and returns once the person has dismissed it, with IDOK. While it is open
    // the thread's events keep being dispatched, socket notifications included.
    virtual int ShowMessageBox(const MessageBoxRequest& request) = 0;
};

// The user now in charge; the real one unless a test has installed another.
CUser& CurrentUser();
// Installs `user` (not owned) in place of the real one; nullptr restores the real one.
void SetCurrentUser(CUser* user);

// A box owned by `owner` (nullptr: none) with `caption` (empty: the desktop's default title)
// and the icon `type` asks for. Returns IDOK once dismissed.
int ShowMessageBox(QWidget* owner, const CString& text, const CString& caption, UINT type);
