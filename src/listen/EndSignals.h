#pragma once
// SIGINT and SIGTERM end the terminal program at once but in order: the handler only notes the
// signal and wakes whatever waits, so that the program can stop where it is and then die of the
// same signal, as a caller that sent it expects.

#include <functional>
#include <memory>

#include "listen/Session.h"

class EndSignals {
public:
    // Installs the handlers; `arrived` runs from `loop` with the signal's number. Blocking calls
    // that the signal interrupts fail with EINTR instead of going on.
    EndSignals(EventLoop& loop, std::function<void(int signal)> arrived);
    // Puts the default handlers back.
    ~EndSignals();
    EndSignals(const EndSignals&) = delete;
    EndSignals& operator=(const EndSignals&) = delete;

    // Readable from the moment a signal has arrived: a wait that must end with it polls this too.
    int WakeDescriptor() const { return m_wakeRead; }

    // The signal that arrived first, or 0; safe to ask anywhere, also after EINTR.
    static int Arrived();
    // Ends the process with `signal`, as its default action does.
    [[noreturn]] static void DieOf(int signal);

private:
    int m_wakeRead = -1;
    int m_wakeWrite = -1;
    std::unique_ptr<EventLoop::ReadWatch> m_watch;
};
