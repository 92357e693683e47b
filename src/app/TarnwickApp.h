#pragma once
// The application object: refuses a second running copy, starts the socket library, and runs
// the main window until it closes.

#include "platform/app/WinApp.h"

class CTarnwickApp : public CWinApp {
public:
    // Asks for restart registration by the session manager, nothing more.
    CTarnwickApp();
    ~CTarnwickApp() override = default;

    // Always FALSE: the program ends when the main window has closed, or at once when another
    // copy runs or the socket library cannot be started.
    BOOL InitInstance() override;
};

// The one application object.
extern CTarnwickApp theApp;
