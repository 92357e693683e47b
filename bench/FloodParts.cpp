/*
 * Sends a fixed byte pattern over loopback TCP in an endless loop and measures how fast a plain
 * reader can take it. The sending loop exists once and runs either on a thread of the bench or in
 * a second copy of the bench's program. The thread is steered through atomics, the second copy
 * through one-letter commands on a pipe. The order is the same in both places: connect, report the
 * local port, wait for the go, send until the stop. The rest turns the counted bytes, reads,
 * allocations and memory into JSON text and parses the command line.
 */
#include "FloodParts.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>

extern char** environ;

namespace {

constexpr int kReadSize = 100000;
constexpr std::size_t kRecordBytes = 52;

}  // namespace

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The count covers the whole process, so a client on a thread adds its own faults to the figure,
// while a client in its own process does not.
long MinorFaults() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

long ResidentKb(pid_t pid) {
    std::ifstream status(pid == 0 ? std::string("/proc/self/status")
                                  : "/proc/" + std::to_string(pid) + "/status");
    std::string line;
    // The number starts after the six characters of "VmRSS:"; strtol skips the blanks before it
    // and stops at the unit behind it. A process that does not exist gives a file that fails to
    // open, so the loop never runs and -1 is returned.
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

const char* Name(FloodKind kind) {
    switch (kind) {
        case FloodKind::Records:
            return "records";
        case FloodKind::NoNul:
            return "no_nul";
        case FloodKind::EqualReads:
            return "equal";
    }
    return "";
}

// The sender repeats the result without a gap, so its length decides whether the data stays
// regular where the end meets the start.
std::vector<unsigned char> Pattern(FloodKind kind) {
    constexpr std::size_t kRecords = 5000;
    std::vector<unsigned char> bytes;
    if (kind == FloodKind::Records) {
        // The record starts as zeros and only the low byte of each letter is written, which makes
        // little-endian UTF-16: "alice" in bytes 0 to 9, "hello" in bytes 40 to 49.
        std::vector<unsigned char> record(kRecordBytes, 0);
        const char16_t* first = u"alice";
        const char16_t* second = u"hello";
        for (int i = 0; i < 5; ++i) {
            record[2 * i] = static_cast<unsigned char>(first[i]);
            record[40 + 2 * i] = static_cast<unsigned char>(second[i]);
        }
        for (std::size_t i = 0; i < kRecords; ++i)
            bytes.insert(bytes.end(), record.begin(), record.end());
    } else if (kind == FloodKind::NoNul) {
        // 5000 * 52 = 260000 bytes is exactly 10000 alphabets, so the cycle runs on unbroken when
        // the pattern repeats. A full read of 100000 bytes moves it on by 4 letters (100000 % 26),
        // so the next full read starts with a different one.
        bytes.resize(kRecords * kRecordBytes);
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<unsigned char>('a' + i % 26);
    } else {
        bytes.assign(1000000, 'A');
    }
    return bytes;
}

namespace {

// Sends `pattern` to 127.0.0.1:`port` over and over from a connection of its own once `go` says
// so, until `stop` does. `connected` hears of the connection (its local port, 0 on failure).
void SendFlood(std::uint16_t port, const std::vector<unsigned char>& pattern,
               const std::function<void(std::uint16_t)>& connected, const std::function<bool()>& go,
               const std::function<bool()>& stop, std::atomic<std::uint64_t>& sentBytes) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(port);
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&server), sizeof server) != 0) {
        connected(0);
        if (fd >= 0) ::close(fd);
        return;
    }
    // A send that cannot go on returns now and then, so that a stop is seen.
    const timeval timeout{0, 100000};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    sockaddr_in local{};
    socklen_t length = sizeof local;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
    // The port is reported before the wait for the go, so the bench can finish its setup and take
    // its starting figures while the connection is idle.
    connected(ntohs(local.sin_port));
    while (!go() && !stop()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::size_t offset = 0;
    while (!stop()) {
        // MSG_NOSIGNAL turns a connection closed by the reader into an error that ends the loop,
        // instead of a SIGPIPE that would kill the process.
        const ssize_t sent =
            ::send(fd, pattern.data() + offset, pattern.size() - offset, MSG_NOSIGNAL);
        if (sent > 0) {
            sentBytes.fetch_add(static_cast<std::uint64_t>(sent), std::memory_order_relaxed);
            // A send may take only part of what is offered, so the next one continues at that
            // byte. With 260000 bytes and offset 200000, at most 60000 are offered; once they are
            // sent, the offset is back at 0.
            offset = (offset + static_cast<std::size_t>(sent)) % pattern.size();
        } else if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            break;
        }
    }
    ::close(fd);
}

constexpr const char* kClientOption = "--flood-client=";

// The client in a process of its own: told "g" (go) and then "s" (stop, or the end of its input)
// on standard input; says "connected PORT" or "failed" on standard output.
int RunClientProcess(std::uint16_t port, FloodKind kind) {
    std::atomic<std::uint64_t> sent{0};
    // Plain bools are enough here, because the callbacks that read and change them run on the same
    // thread as the sending loop.
    bool going = false;
    bool stopping = false;
    // Looks at standard input without waiting; a command or its end changes the state.
    const auto poll = [&] {
        pollfd entry{STDIN_FILENO, POLLIN, 0};
        while (!stopping && ::poll(&entry, 1, 0) > 0) {
            char command = 0;
            // A read that gives no byte means that the bench closed its end or died, so the client
            // does not outlive it.
            if (::read(STDIN_FILENO, &command, 1) != 1 || command == 's') stopping = true;
            if (command == 'g') going = true;
        }
    };
    SendFlood(
        port, Pattern(kind),
        [](std::uint16_t local) {
            if (local)
                std::printf("connected %u\n", static_cast<unsigned>(local));
            else
                std::printf("failed\n");
            // Standard output is a pipe here and therefore fully buffered; without the flush the
            // bench would wait in ReadConnected for a line still held in this process.
            std::fflush(stdout);
        },
        [&] {
            poll();
            return going;
        },
        [&] {
            poll();
            return stopping;
        },
        sent);
    return 0;
}

}  // namespace

std::optional<int> RunIfFloodClientProcess(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const char* spec = OptionValue(argument, kClientOption);
        if (!spec) continue;
        // For "5000:no_nul", atoi stops at the colon and gives 5000; the kind is then searched for
        // by name, and Records stays when neither other name occurs.
        const auto port = static_cast<std::uint16_t>(std::atoi(spec));
        FloodKind kind = FloodKind::Records;
        for (const FloodKind named : {FloodKind::NoNul, FloodKind::EqualReads})
            if (std::strstr(spec, Name(named))) kind = named;
        return RunClientProcess(port, kind);
    }
    return std::nullopt;
}

FloodClient::FloodClient(std::uint16_t port, FloodKind kind, ClientPlace place)
    : m_pattern(Pattern(kind)) {
    // The thread starts in the body, after the members it reads have been initialised. A client
    // process builds its own copy of the pattern from the kind in its argument.
    if (place == ClientPlace::Process)
        StartProcess(port, kind);
    else
        m_thread = std::thread([this, port] { Run(port); });
}

bool FloodClient::WaitConnected() {
    if (m_child > 0) return ReadConnected();
    while (m_state.load() == State::Connecting) std::this_thread::yield();
    return m_state.load() == State::Connected;
}

void FloodClient::Go() {
    m_go.store(true);
    if (m_toChild >= 0) static_cast<void>(::write(m_toChild, "g", 1));
}

// Can be called again, as the destructor does: after the first call the thread is no longer
// joinable and m_child is -1. The flag must be set before the join, or the thread would go on
// sending; one blocked in a send sees it after the 100 ms send timeout at the latest. A child is
// waited for, so that no zombie remains.
void FloodClient::Stop() {
    m_stop.store(true);
    if (m_thread.joinable()) m_thread.join();
    if (m_child > 0) {
        static_cast<void>(::write(m_toChild, "s", 1));
        ::close(m_toChild);
        ::close(m_fromChild);
        ::waitpid(m_child, nullptr, 0);
        m_child = -1;
        m_toChild = m_fromChild = -1;
    }
}

void FloodClient::StartProcess(std::uint16_t port, FloodKind kind) {
    int toChild[2];
    int fromChild[2];
    // O_CLOEXEC keeps the original descriptors out of the child. If it inherited the write end of
    // its own input, it would never see that input end.
    if (::pipe2(toChild, O_CLOEXEC) != 0) return;
    if (::pipe2(fromChild, O_CLOEXEC) != 0) {
        ::close(toChild[0]);
        ::close(toChild[1]);
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplicates made by dup2 do not carry the close-on-exec flag, so just these two ends
    // survive into the new program.
    posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
    const std::string argument = kClientOption + std::to_string(port) + ":" + Name(kind);
    // This runs the bench's own executable again, so its main has to call RunIfFloodClientProcess
    // before anything else it does.
    char program[] = "/proc/self/exe";
    char* argv[] = {program, const_cast<char*>(argument.c_str()), nullptr};
    if (::posix_spawn(&m_child, program, &actions, nullptr, argv, environ) != 0) m_child = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(toChild[0]);
    ::close(fromChild[1]);
    // With the child's ends closed in this process, ReadConnected sees the end of the pipe if the
    // child exits without writing a line.
    m_toChild = toChild[1];
    m_fromChild = fromChild[0];
}

// Blocks until a whole line or the end of the pipe. "failed", or no line at all, gives false; the
// port starts after the ten characters of "connected ".
bool FloodClient::ReadConnected() {
    std::string line;
    char unit = 0;
    while (::read(m_fromChild, &unit, 1) == 1 && unit != '\n') line += unit;
    if (line.rfind("connected ", 0) != 0) return false;
    m_localPort.store(static_cast<std::uint16_t>(std::atoi(line.c_str() + 10)));
    return true;
}

void FloodClient::Run(std::uint16_t port) {
    SendFlood(
        port, m_pattern,
        [this](std::uint16_t local) {
            // The port is stored before the state, so whoever sees Connected can already read the
            // right LocalPort.
            m_localPort.store(local);
            m_state.store(local ? State::Connected : State::Failed);
        },
        [this] { return m_go.load(); }, [this] { return m_stop.load(); }, m_sent);
}

Flood BareFlood(FloodKind kind, double seconds, std::uint64_t (*allocations)(), ClientPlace place) {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays 0, so the kernel picks a free one, which getsockname then reads back for the
    // client.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    ::listen(listener, 5);
    FloodClient client(ntohs(address.sin_port), kind, place);
    Flood flood;
    // The client can be connected before accept4 runs, because the kernel completes the connection
    // in the listen queue.
    if (!client.WaitConnected()) return flood;
    const int fd = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    ::close(listener);
    // The extra byte holds the zero written behind the data: a full read of 100000 bytes puts it
    // at index 100000. The vector is filled with zeros here, so its pages are resident before the
    // first memory figure and do not count as growth.
    std::vector<unsigned char> buffer(kReadSize + 1);
    flood.residentBeforeKb = ResidentKb();
    const std::uint64_t allocationsBefore = allocations ? allocations() : 0;
    const long faults = MinorFaults();
    client.Go();
    const Clock::time_point start = Clock::now();
    while (SecondsSince(start) < seconds) {
        pollfd entry{fd, POLLIN, 0};
        // The 100 ms limit lets the loop look at the clock even when nothing arrives.
        if (::poll(&entry, 1, 100) <= 0) continue;
        const ssize_t received = ::recv(fd, buffer.data(), kReadSize, 0);
        if (received <= 0) continue;
        buffer[static_cast<std::size_t>(received)] = 0;
        flood.bytes += static_cast<std::uint64_t>(received);
        ++flood.reads;
    }
    // The time really spent is kept, not the time asked for, since the last wait can run past the
    // end. The figures are taken before Stop, so ending the client does not count in them.
    flood.seconds = SecondsSince(start);
    flood.allocations = allocations ? allocations() - allocationsBefore : 0;
    flood.minorFaults = MinorFaults() - faults;
    flood.residentAfterKb = ResidentKb();
    client.Stop();
    ::close(fd);
    return flood;
}

// BareFlood leaves residentMaxKb at 0, so the larger of it and the closing figure is printed.
std::string FloodFiguresJson(const Flood& flood) {
    char text[512];
    std::snprintf(text, sizeof text,
                  "\"seconds\": %.3f, \"bytes\": %llu, \"bytes_per_second\": %.0f, "
                  "\"reads\": %llu, \"reads_per_second\": %.0f, "
                  "\"allocations_per_read\": %.3f, \"page_faults_per_read\": %.3f, "
                  "\"rss_before_kb\": %ld, \"rss_after_kb\": %ld, \"rss_max_kb\": %ld",
                  flood.seconds, static_cast<unsigned long long>(flood.bytes),
                  flood.BytesPerSecond(), static_cast<unsigned long long>(flood.reads),
                  flood.ReadsPerSecond(), flood.AllocationsPerRead(),
                  flood.reads
                      ? static_cast<double>(flood.minorFaults) / static_cast<double>(flood.reads)
                      : 0.0,
                  flood.residentBeforeKb, flood.residentAfterKb,
                  std::max(flood.residentMaxKb, flood.residentAfterKb));
    return text;
}

std::string BenchJsonStart(const char* bench) {
    char date[32];
    const std::time_t now = std::time(nullptr);
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", std::localtime(&now));
    return "{\"bench\": \"" + std::string(bench) + "\", \"date\": \"" + date +
           "\", \"cores\": " + std::to_string(std::thread::hardware_concurrency());
}

// The result points into `argument` and is valid only as long as that string lives. "--seconds="
// alone gives an empty text, not nullptr.
const char* OptionValue(const std::string& argument, const char* name) {
    const std::size_t length = std::strlen(name);
    return argument.compare(0, length, name) == 0 ? argument.c_str() + length : nullptr;
}

FloodOptions ParseFloodOptions(int argc, char** argv,
                               const std::function<void(const std::string&)>& other) {
    FloodOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (const char* v = OptionValue(argument, "--seconds=")) {
            options.seconds = std::atof(v);
        } else if (const char* v = OptionValue(argument, "--long-bytes=")) {
            options.longBytes = std::strtoull(v, nullptr, 10);
        } else if (const char* v = OptionValue(argument, "--long-seconds=")) {
            options.longSeconds = std::atof(v);
        } else if (const char* v = OptionValue(argument, "--kinds=")) {
            // The names are looked for anywhere in the list, so their order does not matter:
            // "equal,records" still runs Records first. A list with no known name leaves no kinds.
            options.kinds.clear();
            const std::string list = v;
            if (list.find("records") != std::string::npos)
                options.kinds.push_back(FloodKind::Records);
            if (list.find("no_nul") != std::string::npos) options.kinds.push_back(FloodKind::NoNul);
            if (list.find("equal") != std::string::npos)
                options.kinds.push_back(FloodKind::EqualReads);
        } else if (other) {
            other(argument);
        }
    }
    return options;
}
