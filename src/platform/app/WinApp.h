#pragma once
// The application object: one per process, constructed statically, whose InitInstance the
// entry point calls once on the main thread after the toolkit has started.

#include <string>
#include <vector>

#include "platform/base/CString.h"
#include "platform/base/WinTypes.h"

// m_dwRestartManagerSupportFlags: register the program for restart by the session manager.
inline constexpr DWORD AFX_RESTART_MANAGER_SUPPORT_RESTART = 0x01;

class CWinApp {
public:
    // `appName`: the application's name; nullptr takes the executable's file name without its
    // directory and extension.
    explicit CWinApp(const char16_t* appName = nullptr);
    virtual ~CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    // Start-up of the program; returning FALSE ends it without a message loop. The base
    // registers the program for restart when m_dwRestartManagerSupportFlags asks for it and a
    // session manager is there, and always returns TRUE.
    virtual BOOL InitInstance();
    // Runs after InitInstance; its result is the process's exit code. The base saves nothing.
    virtual int ExitInstance();
    // The help command, which F1 in any dialog asks for: opens the help file named like the
    // executable with ".HLP", or tells the user that help could not be started.
    virtual void OnHelp();

    // Restart-manager support flags; AFX_RESTART_MANAGER_SUPPORT_RESTART asks for restart
    // registration only.
    DWORD m_dwRestartManagerSupportFlags = 0;
    // The application's identity on the desktop: the name of its desktop entry without
    // ".desktop", by which docks and task switchers match its windows to the entry and its icon.
    // Set before AfxWinInit runs; nullptr leaves the toolkit's own guess.
    const char16_t* m_pszAppID = nullptr;

    // The application's name, also the title of its message boxes.
    const CString& AppName() const { return m_strAppName; }
    // Where OnHelp looks for the help file: beside the executable, named like it, ".HLP".
    const CString& HelpFilePath() const { return m_strHelpFilePath; }

private:
    friend void AfxWinInit(int argc, char** argv);

    CString m_strAppName;
    CString m_strHelpFilePath;
    // The arguments of this run after the program's name, as given; only the restart
    // registration uses them.
    std::vector<std::string> m_arguments;
};

// The one application object, or nullptr before it is constructed.
CWinApp* AfxGetApp();
// The platform's start-up, once the toolkit runs: records the application name (unless one was
// given), the help-file path and the command line on the application object, and makes the
// name the toolkit's application name, which message boxes show as their title, and
// m_pszAppID, when given, the toolkit's desktop file name. Then switches the program's resources
// and the toolkit's texts to the user's language (AfxLoadLanguage).
void AfxWinInit(int argc, char** argv);
