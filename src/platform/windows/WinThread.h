#pragma once
// What windows and dialogs need of the application object that runs them: its main window and
// its help command. The application object (the room above) derives from it; there is one per
// process.

#include "platform/windows/CmdTarget.h"

class CWnd;

class CWinThread : public CCmdTarget {
public:
    CWinThread();
    ~CWinThread() override;

    // The main window while it exists; message boxes are modal to it.
    CWnd* m_pMainWnd = nullptr;

    // The help command, which F1 in any dialog of the thread asks for. The base does nothing.
    virtual void OnHelp() {}
};

// The one application object, or nullptr before it is constructed and after it is destroyed.
CWinThread* AfxGetThread();
// The application's main window, or nullptr.
CWnd* AfxGetMainWnd();
