#pragma once
// The application object: one per process, constructed statically, whose InitInstance the
// entry point calls once on the main thread after the toolkit has started.

#include "platform/CString.h"
#include "platform/WinTypes.h"

class CWnd;

class CWinApp {
public:
    // `appName`: the application's name; nullptr takes the executable's file name without its
    // directory and extension.
    explicit CWinApp(const char16_t* appName = nullptr);
    virtual ~CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    // Start-up of the program; returning FALSE ends it without a message loop.
    virtual BOOL InitInstance();
    // The help command (F1): opens the help file named like the executable with ".HLP", or
    // tells the user that help could not be started.
    virtual void OnHelp();

    // Restart-manager support flags; 1 asks for restart registration only.
    DWORD m_dwRestartManagerSupportFlags = 0;
    // The main window while it exists; message boxes are modal to it.
    CWnd* m_pMainWnd = nullptr;

    // The application's name, also the title of its message boxes.
    const CString& AppName() const { return m_strAppName; }

private:
    CString m_strAppName;
};

// The one application object, or nullptr before it is constructed.
CWinApp* AfxGetApp();
// The application's main window, or nullptr.
CWnd* AfxGetMainWnd();
