#pragma once
// The client under test, when the program runs it (tarnwick-listen [OPTION]... -- COMMAND
// [ARGUMENT]...): started once the program listens, told where to connect, watched until it
// exits. It runs in a process group of its own, so that whatever it starts is signalled with it.

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "listen/EventLoop.h"
#include "listen/Verdict.h"

// What stands for the port in the client's arguments, and the variable that holds it in its
// environment.
inline constexpr char kPortPlaceholder[] = "{port}";
inline constexpr char kPortVariable[] = "TARNWICK_PORT";

class ClientCommand {
public:
    // `command` is the program (found on PATH as a shell finds it) and its arguments; `exited`
    // runs from `loop` once the client has exited.
    ClientCommand(EventLoop& loop, std::vector<std::string> command, std::function<void()> exited);
    // Kills a client still running, with its group, and waits for it.
    ~ClientCommand();
    ClientCommand(const ClientCommand&) = delete;
    ClientCommand& operator=(const ClientCommand&) = delete;

    // Starts the client with `port` for each {port} in its arguments and in TARNWICK_PORT, its
    // standard output going to standard error (standard output is the program's records), its
    // standard input and error the program's. False, with the end NotStarted, when it cannot.
    bool Start(std::uint16_t port);
    bool Running() const { return m_pid > 0; }
    // Sends `signal` to the client's process group.
    void Signal(int signal) const;
    // Kills the client's process group and waits for the client: its end is then StillRunning.
    void Stop();
    // How it ended, once it has.
    ClientEnd End() const { return m_end; }

private:
    // Takes the client's status when it has exited.
    void Reap();

    EventLoop& m_loop;
    std::vector<std::string> m_command;
    std::function<void()> m_exited;
    pid_t m_pid = -1;
    int m_exitWatchFd = -1;
    std::unique_ptr<EventLoop::ReadWatch> m_exitWatch;
    std::unique_ptr<EventLoop::Repeat> m_exitLook;
    ClientEnd m_end;
};
