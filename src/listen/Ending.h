#pragma once
// When the terminal program ends: once --count or --expect is met (unless the verdict waits for
// the end); at --timeout; once --connections connections have been closed by their clients;
// once the client is done (SIGUSR1, or the exit of the client the program runs) and what its
// connections had received by then has been written; when standard output has gone; at SIGINT
// or SIGTERM. With which status it ends is the verdict's (see Verdict), a signal's end aside.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "listen/EventLoop.h"

class Verdict;

// The exit statuses.
inline constexpr int kStatusMet = 0;
inline constexpr int kStatusNotMet = 1;
inline constexpr int kStatusBadOption = 2;
inline constexpr int kStatusCannotListen = 3;
inline constexpr int kStatusCannotWrite = 4;

// How long the program goes on reading once the client is done: what its connections had
// received by then comes in far sooner; a client that goes on sending is cut off.
inline constexpr std::chrono::milliseconds kDoneReading{1000};

class Ending {
public:
    // What ended the program.
    enum class Cause {
        None,
        Met,
        Timeout,
        Connections,
        ClientDone,
        ClientExited,
        // The client was done, but its connections still brought bytes kDoneReading later.
        StillSending,
        OutputGone,
        Signal,
    };

    Ending(EventLoop& loop, const Verdict& verdict,
           std::optional<std::chrono::milliseconds> timeout,
           std::optional<std::uint64_t> connections);

    // Starts the timeout; called once the program listens.
    void Start();
    // A record has been written and the verdict has heard of it.
    void RecordShown();
    // The client in the slot has closed its connection, and everything it sent has been
    // written.
    void ConnectionClosed();
    // The client is done (SIGUSR1), or the client the program runs has exited (`exited`): the
    // program ends once `quiet` says nothing it had sent is left to read, or kDoneReading
    // later with the client still sending (StillSending).
    void ClientDone(bool exited = false);
    // Asks `quiet` whether anything is left to read, once the client is done: no connection
    // waiting to be taken and none with bytes not yet read (the slot's connection counts as
    // read when `slotEnding`, once its end is being written).
    void SetQuietCheck(std::function<bool(bool slotEnding)> quiet) { m_quiet = std::move(quiet); }
    // Once the client is done: ends the program if nothing is left to read.
    void EndIfQuiet(bool slotEnding = false);
    // Standard output has closed or failed.
    void OutputGone();
    // SIGINT or SIGTERM has arrived.
    void Signalled(int signal);
    // Ends the program when the timeout has passed: for work that runs no events meanwhile.
    void CheckDeadline();

    // Once true, the program takes no more connections and reads no more: the loop ends as soon
    // as the handler that runs returns.
    bool IsOver() const { return m_cause != Cause::None; }
    Cause Why() const { return m_cause; }
    // The signal that ended the program, or 0.
    int Signal() const { return m_signal; }
    // When the timeout ends the program (the far future without one).
    std::chrono::steady_clock::time_point Deadline() const { return m_deadline; }
    // How the reason for a failed end starts: "at the timeout", "after 2 closed connections",
    // ...; empty for an end that is not explained (standard output gone, a signal).
    std::string When() const;

private:
    void Finish(Cause cause);
    // Ends at the deadline, or once the client is done and kDoneReading has passed.
    void TimeIsUp();

    EventLoop& m_loop;
    const Verdict& m_verdict;
    std::optional<std::chrono::milliseconds> m_timeout;
    std::optional<std::uint64_t> m_connections;
    std::chrono::steady_clock::time_point m_deadline = std::chrono::steady_clock::time_point::max();
    std::uint64_t m_closed = 0;
    std::function<bool(bool slotEnding)> m_quiet;
    std::optional<Cause> m_done;
    Cause m_cause = Cause::None;
    int m_signal = 0;
};
