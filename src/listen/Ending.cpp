/*
 * Collects the events that can end the run and lets the first one win: Finish records its cause,
 * quits the loop and ignores later calls. A client being done does not end the run by itself. It
 * sets a second time limit, and until that passes EndIfQuiet ends the run as soon as the quiet
 * check agrees.
 */
#include "listen/Ending.h"

#include <algorithm>

#include "listen/Verdict.h"

Ending::Ending(EventLoop& loop, const Verdict& verdict,
               std::optional<std::chrono::milliseconds> timeout,
               std::optional<std::uint64_t> connections)
    : m_loop(loop), m_verdict(verdict), m_timeout(timeout), m_connections(connections) {}

void Ending::Start() {
    // Without a timeout m_deadline stays at max(), so the comparisons with it do not come true and
    // std::min picks the other time.
    if (!m_timeout) return;
    m_deadline = std::chrono::steady_clock::now() + *m_timeout;
    m_loop.At(m_deadline, [this] { TimeIsUp(); });
}

void Ending::TimeIsUp() {
    // Both timers come here. The deadline is tested first, so when the two limits fall together
    // the cause is Timeout.
    if (std::chrono::steady_clock::now() >= m_deadline) {
        Finish(Cause::Timeout);
    } else if (m_done) {
        Finish(Cause::StillSending);
    }
}

void Ending::CheckDeadline() {
    if (std::chrono::steady_clock::now() >= m_deadline) Finish(Cause::Timeout);
}

void Ending::RecordShown() {
    if (m_verdict.MetEarly()) Finish(Cause::Met);
}

void Ending::ConnectionClosed() {
    ++m_closed;
    if (m_connections && m_closed >= *m_connections) Finish(Cause::Connections);
    // Does nothing if the count above has just ended the run.
    EndIfQuiet(true);
}

void Ending::ClientDone(bool exited) {
    if (IsOver()) return;
    // The first word counts: the client's exit after a SIGUSR1 sets no new bound.
    if (!m_done) {
        m_done = exited ? Cause::ClientExited : Cause::ClientDone;
        // With the timeout 300 ms away, the timer fires then and TimeIsUp gives Timeout; with 5 s
        // left, it fires after the 1000 ms of kDoneReading and gives StillSending.
        m_loop.At(std::min(m_deadline, std::chrono::steady_clock::now() + kDoneReading),
                  [this] { TimeIsUp(); });
    }
    EndIfQuiet();
}

void Ending::EndIfQuiet(bool slotEnding) {
    if (m_done && !IsOver() && m_quiet && m_quiet(slotEnding)) Finish(*m_done);
}

std::string Ending::When() const {
    switch (m_cause) {
        case Cause::Timeout:
            return "at the timeout";
        case Cause::Connections:
            return "after " + std::to_string(m_closed) + " closed connection" +
                   (m_closed == 1 ? "" : "s");
        case Cause::ClientDone:
            return "once the client was done";
        case Cause::ClientExited:
            return "once the client had exited";
        case Cause::StillSending:
            return std::string(m_done == Cause::ClientExited
                                   ? "a second after the client had exited"
                                   : "a second after the client was done");
        case Cause::Met:
            return "once it was met";
        case Cause::None:
        case Cause::OutputGone:
        case Cause::Signal:
            break;
    }
    return {};
}

void Ending::OutputGone() {
    Finish(Cause::OutputGone);
}

void Ending::Signalled(int signal) {
    // Finish checks this too, but m_signal must stay 0 when another cause came first.
    if (IsOver()) return;
    m_signal = signal;
    Finish(Cause::Signal);
}

void Ending::Finish(Cause cause) {
    if (IsOver()) return;
    m_cause = cause;
    m_loop.Quit(0);
}
