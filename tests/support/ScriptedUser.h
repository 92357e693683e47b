#pragma once
// A scripted person for tests: records every message box and dismisses it after running
// `whileOpen`, which may run the event loop so that notifications nest inside the box as they
// do in the program. Installed for its lifetime.

#include <functional>
#include <vector>

#include "platform/windows/User.h"

class ScriptedUser final : public User {
public:
    ScriptedUser() { SetCurrentUser(this); }
    ~ScriptedUser() override { SetCurrentUser(nullptr); }
    ScriptedUser(const ScriptedUser&) = delete;
    ScriptedUser& operator=(const ScriptedUser&) = delete;

    void ShowMessageBox(const MessageBoxRequest& request) override;

    // Called while a box is open; none: the box is dismissed at once.
    std::function<void(const MessageBoxRequest&)> whileOpen;
    // Every box shown, in order.
    std::vector<MessageBoxRequest> shown;
    // Boxes open right now (nested boxes count each).
    int open = 0;
};

// Runs the thread's event loop until `done` holds or `timeoutMs` has passed; returns `done()`.
bool RunEventsUntil(const std::function<bool()>& done, int timeoutMs = 5000);
// Runs the thread's event loop for `ms` milliseconds.
void RunEventsFor(int ms);
