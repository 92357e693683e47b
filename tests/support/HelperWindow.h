#pragma once
// The start that helper programs which run the main window share: the toolkit offscreen, the
// window with a server on a free port of 127.0.0.1, and their steps inside its modal loop.

#include <cstdint>
#include <functional>

#include "support/MainWindowSession.h"

// Prints "error <what>" on standard output and returns 1, the status of a step that failed.
int HelperFailure(const char* what);

// Starts the toolkit offscreen, runs the main window, starts its server on a free port and runs
// `steps` with the session and that port inside the window's loop; the window is gone when this
// returns. Returns what `steps` returns, or HelperFailure("start") when the server did not start.
int RunWindowOnFreePort(int argc, char** argv,
                        const std::function<int(MainWindowSession&, std::uint16_t port)>& steps);
