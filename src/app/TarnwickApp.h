#pragma once
// The application object: refuses a second running copy, starts the socket layer, and runs
// the main window until it closes.

#include "platform/app/Application.h"

class CTarnwickApp : public Application {
public:
    // Asks for restart registration by the session manager, nothing more.
    CTarnwickApp();
    ~CTarnwickApp() override = default;

    // Always false: the program ends when the main window has closed, or at once when another
    // copy runs or the socket layer cannot be started.
    bool InitInstance() override;
    // The exit status: kExitWindowClosed, or why the window never opened.
    int ExitInstance() override;

    static constexpr int kExitWindowClosed = 0;
    // The socket layer could not be started (the same status as a toolkit without a window
    // system).
    static constexpr int kExitSocketsFailed = 1;
    // Another copy runs: a launcher or script that checks the status learns nothing started.
    static constexpr int kExitAlreadyRunning = 2;

private:
    int m_exitCode = kExitWindowClosed;
};

// The one application object.
extern CTarnwickApp theApp;
