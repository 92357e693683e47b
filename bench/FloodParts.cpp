#include "FloodParts.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>

namespace {

constexpr int kReadSize = 100000;
constexpr std::size_t kRecordBytes = 52;

}  // namespace

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

long MinorFaults() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

long ResidentKb(pid_t pid) {
    std::ifstream status(pid == 0 ? std::string("/proc/self/status")
                                  : "/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

const char* Name(FloodKind kind) {
    return kind == FloodKind::Records ? "records" : "no_nul";
}

std::vector<unsigned char> Pattern(FloodKind kind) {
    constexpr std::size_t kRecords = 5000;
    std::vector<unsigned char> bytes;
    if (kind == FloodKind::Records) {
        std::vector<unsigned char> record(kRecordBytes, 0);
        const char16_t* first = u"alice";
        const char16_t* second = u"hello";
        for (int i = 0; i < 5; ++i) {
            record[2 * i] = static_cast<unsigned char>(first[i]);
            record[40 + 2 * i] = static_cast<unsigned char>(second[i]);
        }
        for (std::size_t i = 0; i < kRecords; ++i)
            bytes.insert(bytes.end(), record.begin(), record.end());
    } else {
        bytes.resize(kRecords * kRecordBytes);
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<unsigned char>('a' + i % 26);
    }
    return bytes;
}

FloodClient::FloodClient(std::uint16_t port, FloodKind kind) : m_pattern(Pattern(kind)) {
    m_thread = std::thread([this, port] { Run(port); });
}

bool FloodClient::WaitConnected() {
    while (m_state.load() == State::Connecting) std::this_thread::yield();
    return m_state.load() == State::Connected;
}

void FloodClient::Stop() {
    m_stop.store(true);
    if (m_thread.joinable()) m_thread.join();
}

void FloodClient::Run(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(port);
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&server), sizeof server) != 0) {
        m_state.store(State::Failed);
        if (fd >= 0) ::close(fd);
        return;
    }
    // A send that cannot go on returns now and then, so that a stop is seen.
    const timeval timeout{0, 100000};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    sockaddr_in local{};
    socklen_t length = sizeof local;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
    m_localPort.store(ntohs(local.sin_port));
    m_state.store(State::Connected);
    while (!m_go.load() && !m_stop.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::size_t offset = 0;
    while (!m_stop.load()) {
        const ssize_t sent =
            ::send(fd, m_pattern.data() + offset, m_pattern.size() - offset, MSG_NOSIGNAL);
        if (sent > 0) {
            m_sent.fetch_add(static_cast<std::uint64_t>(sent), std::memory_order_relaxed);
            offset = (offset + static_cast<std::size_t>(sent)) % m_pattern.size();
        } else if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            break;
        }
    }
    ::close(fd);
}

Flood BareFlood(FloodKind kind, double seconds, std::uint64_t (*allocations)()) {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    ::listen(listener, 5);
    FloodClient client(ntohs(address.sin_port), kind);
    Flood flood;
    if (!client.WaitConnected()) return flood;
    const int fd = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    ::close(listener);
    std::vector<unsigned char> buffer(kReadSize + 1);
    flood.residentBeforeKb = ResidentKb();
    const std::uint64_t allocationsBefore = allocations ? allocations() : 0;
    const long faults = MinorFaults();
    client.Go();
    const Clock::time_point start = Clock::now();
    while (SecondsSince(start) < seconds) {
        pollfd entry{fd, POLLIN, 0};
        if (::poll(&entry, 1, 100) <= 0) continue;
        const ssize_t received = ::recv(fd, buffer.data(), kReadSize, 0);
        if (received <= 0) continue;
        buffer[static_cast<std::size_t>(received)] = 0;
        flood.bytes += static_cast<std::uint64_t>(received);
        ++flood.reads;
    }
    flood.seconds = SecondsSince(start);
    flood.allocations = allocations ? allocations() - allocationsBefore : 0;
    flood.minorFaults = MinorFaults() - faults;
    flood.residentAfterKb = ResidentKb();
    client.Stop();
    ::close(fd);
    return flood;
}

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
            options.kinds.clear();
            const std::string list = v;
            if (list.find("records") != std::string::npos)
                options.kinds.push_back(FloodKind::Records);
            if (list.find("no_nul") != std::string::npos) options.kinds.push_back(FloodKind::NoNul);
        } else if (other) {
            other(argument);
        }
    }
    return options;
}
