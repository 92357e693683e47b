/*
 * Runs the client as a child process and records how it ended. Start builds its arguments and
 * environment, spawns it and has the loop call Reap, either when a process descriptor becomes
 * readable or at a short interval. Reap and Stop both collect the child, and m_pid, positive only
 * while it is uncollected, keeps them from doing so twice. Only Reap calls the exited callback.
 */
#include "listen/ClientCommand.h"

#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

extern char** environ;

namespace {

// Without a process descriptor to watch (a kernel before 5.3), the client is looked at this
// often.
constexpr std::chrono::milliseconds kExitLook{20};

std::string WithPort(std::string argument, const std::string& port) {
    const std::string placeholder = kPortPlaceholder;
    // The search resumes after the inserted text: with port 80, "{port}-{port}" becomes
    // "80-{port}" and the next search starts at 2.
    for (std::size_t at = argument.find(placeholder); at != std::string::npos;
         at = argument.find(placeholder, at + port.size()))
        argument.replace(at, placeholder.size(), port);
    return argument;
}

// The program's environment with the port in it.
std::vector<std::string> EnvironmentWith(const std::string& port) {
    // The equals sign is part of the match, so an inherited TARNWICK_PORT is dropped while a
    // longer name such as TARNWICK_PORTS stays.
    const std::string prefix = std::string(kPortVariable) + "=";
    std::vector<std::string> environment;
    for (char** entry = environ; entry && *entry; ++entry)
        if (std::strncmp(*entry, prefix.c_str(), prefix.size()) != 0)
            environment.emplace_back(*entry);
    environment.push_back(prefix + port);
    return environment;
}

// The pointers lead into the strings' own buffers, so `strings` must outlive them unchanged. The
// null at the end closes the list for posix_spawnp.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& string : strings) pointers.push_back(string.data());
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

ClientCommand::ClientCommand(EventLoop& loop, std::vector<std::string> command,
                             std::function<void()> exited)
    : m_loop(loop), m_command(std::move(command)), m_exited(std::move(exited)) {}

ClientCommand::~ClientCommand() {
    Stop();
}

bool ClientCommand::Start(std::uint16_t port) {
    const std::string portText = std::to_string(port);
    std::vector<std::string> arguments;
    for (const std::string& argument : m_command) arguments.push_back(WithPort(argument, portText));
    std::vector<std::string> environment = EnvironmentWith(portText);
    std::vector<char*> argv = Pointers(arguments);
    std::vector<char*> envp = Pointers(environment);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(
        &attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    // Group 0 means a new group numbered as the client's pid, which lets Signal and Stop reach the
    // whole group through -m_pid.
    posix_spawnattr_setpgroup(&attributes, 0);
    // This program notes or ignores these; the client starts with their default actions.
    sigset_t defaults;
    sigemptyset(&defaults);
    for (const int signal : {SIGINT, SIGTERM, SIGUSR1, SIGPIPE}) sigaddset(&defaults, signal);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_adddup2(&files, STDERR_FILENO, STDOUT_FILENO);
    const int error =
        ::posix_spawnp(&m_pid, argv[0], &files, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) {
        // A failed spawn leaves no usable pid, so -1 keeps Signal and Stop from acting on one.
        m_pid = -1;
        m_end = {ClientEnd::Kind::NotStarted, error};
        errno = error;
        return false;
    }
    m_exitWatchFd = static_cast<int>(::syscall(SYS_pidfd_open, m_pid, 0));
    if (m_exitWatchFd >= 0) {
        m_exitWatch = m_loop.WatchReadable(m_exitWatchFd, [this] { Reap(); });
    } else {
        m_exitLook = m_loop.Every(kExitLook, [this] { Reap(); });
    }
    return true;
}

void ClientCommand::Reap() {
    if (m_pid <= 0) return;
    int status = 0;
    const pid_t reaped = ::waitpid(m_pid, &status, WNOHANG);
    // Still running, or interrupted: the watch stays in place for a later call.
    if (reaped == 0 || (reaped < 0 && errno == EINTR)) return;
    m_pid = -1;
    if (reaped > 0 && WIFSIGNALED(status)) {
        m_end = {ClientEnd::Kind::Killed, WTERMSIG(status)};
    } else {
        m_end = {ClientEnd::Kind::Exited, reaped > 0 ? WEXITSTATUS(status) : 0};
    }
    if (m_exitWatch) m_exitWatch->Stop();
    if (m_exitWatchFd >= 0) ::close(m_exitWatchFd);
    m_exitWatchFd = -1;
    m_exitLook.reset();
    // Called last, when Running() is already false and End() holds the result.
    if (m_exited) m_exited();
}

void ClientCommand::Signal(int signal) const {
    // Without the guard, -1 would be negated to process 1, and 0 would mean this program's own
    // group.
    if (m_pid > 0) ::kill(-m_pid, signal);
}

void ClientCommand::Stop() {
    // A client already collected keeps the end that Reap recorded.
    if (m_pid <= 0) return;
    ::kill(-m_pid, SIGKILL);
    int status = 0;
    while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
    m_pid = -1;
    m_end = {ClientEnd::Kind::StillRunning, 0};
    if (m_exitWatch) m_exitWatch->Stop();
    if (m_exitWatchFd >= 0) ::close(m_exitWatchFd);
    m_exitWatchFd = -1;
    m_exitLook.reset();
}
