#pragma once
// When the terminal program ends, and with which status: 0 once --count reads (or records) have
// been written or one showed the --expect text; at --timeout, or once --connections connections
// have been closed by their clients, 1 if either was asked for and not met, else 0; when
// standard output has closed, likewise (main gives a write that failed for any other reason than
// a reader that left a status of its own); at SIGINT or SIGTERM, by that signal.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "listen/CommandLine.h"
#include "listen/RecordTexts.h"
#include "listen/Session.h"

// The exit statuses.
inline constexpr int kStatusMet = 0;
inline constexpr int kStatusNotMet = 1;
inline constexpr int kStatusBadOption = 2;
inline constexpr int kStatusCannotListen = 3;
inline constexpr int kStatusCannotWrite = 4;

class Ending {
public:
    Ending(EventLoop& loop, const ListenOptions& options);

    // Starts the timeout; called once the program listens.
    void Start();
    // A read (or record) has been written with `parts` as its texts.
    void ReadShown(const ReceivedParts& parts);
    // The client in the slot has closed its connection, and everything it sent has been
    // written.
    void ConnectionClosed();
    // The script that runs the client says the client is done (SIGUSR1): the program ends once
    // everything the client sent has been written, that is once `quiet` says no connection is
    // left to read.
    void ClientDone();
    // Asks `quiet` whether anything is left to read, once the client is done: no connection in
    // the slot (or the slot's connection is ending, when `slotEnding`) and none waiting to be
    // taken.
    void SetQuietCheck(std::function<bool(bool slotEnding)> quiet) { m_quiet = std::move(quiet); }
    // Once the client is done: ends the program if nothing is left to read.
    void EndIfQuiet(bool slotEnding = false);
    // Standard output has closed or failed.
    void OutputGone();
    // SIGINT or SIGTERM has arrived.
    void Signalled(int signal);

    // Once true, the program writes nothing more and takes no more connections: the loop ends
    // as soon as the handler that runs returns.
    bool IsOver() const { return m_over; }
    // The signal that ended the program, or 0.
    int Signal() const { return m_signal; }
    // When the timeout ends the program (the far future without one).
    std::chrono::steady_clock::time_point Deadline() const { return m_deadline; }
    // Once the program ended at the timeout or after its connections without meeting --count or
    // --expect: one line, without the program's name or a line end, that says what was expected
    // and what came. Empty otherwise.
    std::string UnmetReason() const;

private:
    // What ended the program, for the reason of an unmet end.
    enum class Cause { None, Timeout, Connections, ClientDone };
    void Finish(int status, Cause cause = Cause::None);
    // The status of an end before --count or --expect was met.
    int StatusUnmet() const;

    EventLoop& m_loop;
    std::optional<std::uint64_t> m_count;
    std::optional<std::u16string> m_expect;
    std::optional<std::chrono::milliseconds> m_timeout;
    std::optional<std::uint64_t> m_connections;
    // What a read or record is called in the reason.
    const char* m_unit;
    std::chrono::steady_clock::time_point m_deadline = std::chrono::steady_clock::time_point::max();
    std::uint64_t m_shown = 0;
    std::uint64_t m_closed = 0;
    // With --expect, the display text of the last read shown, for the reason.
    std::u16string m_lastText;
    std::function<bool(bool slotEnding)> m_quiet;
    bool m_clientDone = false;
    bool m_over = false;
    int m_status = 0;
    Cause m_cause = Cause::None;
    int m_signal = 0;
};

// SIGINT and SIGTERM end the terminal program at once but in order: the handler only notes the
// signal and wakes whatever waits, so that the program can stop where it is and then die of the
// same signal, as a caller that sent it expects.
class EndSignals {
public:
    // Installs the handlers; `arrived` runs from `loop` with the signal's number. Blocking calls
    // that the signal interrupts fail with EINTR instead of going on. SIGUSR1, which ends
    // nothing at once, runs `clientDone` from `loop`.
    EndSignals(EventLoop& loop, std::function<void(int signal)> arrived,
               std::function<void()> clientDone = {});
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
    // SIGUSR1's own wake, which no wait for an answer is woken by.
    int m_doneRead = -1;
    int m_doneWrite = -1;
    std::unique_ptr<EventLoop::ReadWatch> m_doneWatch;
};
