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
};

// The one application object.
extern CTarnwickApp theApp;
