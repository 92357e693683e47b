#pragma once
// The signals the manual names. SIGINT and SIGTERM end the terminal program at once but in
// order: the handler only notes the signal and wakes whatever waits, so that the program can
// stop where it is, write what it holds, and then die of the same signal, as a caller that sent
// it expects. SIGUSR1 says the client is done; it never ends the program by itself, whenever it
// comes: from the first line of main to the last, its handler only notes it.

#include <functional>
#include <memory>

#include "listen/EventLoop.h"

class EndSignals {
public:
    // Installs the handlers that note the signals; main calls it before anything else, so that
    // no signal finds its default action while the program starts or ends.
    static void NoteFromNowOn();

    // Runs `arrived` from `loop` with the number of the first ending signal, and `clientDone`
    // at each SIGUSR1; those that came before are run too. Blocking calls that the signal
    // interrupts fail with EINTR instead of going on.
    EndSignals(EventLoop& loop, std::function<void(int signal)> arrived,
               std::function<void()> clientDone);
    // Stops running the calls; the signals are still noted (see Arrived).
    ~EndSignals();
    EndSignals(const EndSignals&) = delete;
    EndSignals& operator=(const EndSignals&) = delete;

    // Readable from the moment an ending signal has arrived: a wait that must end with it polls
    // this too.
    int WakeDescriptor() const { return m_wakeRead; }

    // The ending signal that arrived first, or 0; safe to ask anywhere, also after EINTR.
    static int Arrived();
    // Ends the process with `signal`, as its default action does.
    [[noreturn]] static void DieOf(int signal);

private:
    int m_wakeRead = -1;
    int m_wakeWrite = -1;
    std::unique_ptr<EventLoop::ReadWatch> m_watch;
    // SIGUSR1's own wake, which no wait for an answer is woken by.
    int m_doneRead = -1;
    int m_doneWrite = -1;
    std::unique_ptr<EventLoop::ReadWatch> m_doneWatch;
};
