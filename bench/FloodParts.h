#pragma once
// The pieces that every loopback flood bench shares: the client that sends as fast as loopback
// allows, the bare reader that a program is measured against in the same run, the figures of a
// flood, and looks at a process's memory. Loopback only.

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start);
// Page faults of this process that needed no disk, so far.
long MinorFaults();
// Resident memory (VmRSS) of process `pid` in KB (0: this process), or -1.
long ResidentKb(pid_t pid = 0);

// What the client sends over and over: 52-byte records alice/hello, or letters (no zero byte,
// so no NUL code unit anywhere, and every read of 100000 bytes the longest display text).
// Records: repeated 52-byte alice/hello records. NoNul: bytes without a NUL code unit that cycle
// through a..z, so that two reads differ at once. EqualReads: nothing but 'A', as a client sending
// b"A" * 1_000_000 over and over does, so that reads of the same size are equal: the worst case of
// any comparison with the text shown before.
enum class FloodKind { Records, NoNul, EqualReads };
const char* Name(FloodKind kind);
std::vector<unsigned char> Pattern(FloodKind kind);

// Where a flood client runs: on a thread of the bench, or in a process of its own (the bench's
// own program again), which is what a client program under test is.
enum class ClientPlace { Thread, Process };

// The client under test: connects to 127.0.0.1, waits for the go, then sends the pattern again
// and again until told to stop.
class FloodClient {
public:
    FloodClient(std::uint16_t port, FloodKind kind, ClientPlace place = ClientPlace::Thread);
    ~FloodClient() { Stop(); }
    FloodClient(const FloodClient&) = delete;
    FloodClient& operator=(const FloodClient&) = delete;

    bool WaitConnected();
    std::uint16_t LocalPort() const { return m_localPort.load(); }
    void Go();
    void Stop();
    // Bytes sent so far; counted for a client on a thread only.
    std::uint64_t Sent() const { return m_sent.load(); }

private:
    enum class State { Connecting, Connected, Failed };

    void StartProcess(std::uint16_t port, FloodKind kind);
    bool ReadConnected();
    void Run(std::uint16_t port);

    std::vector<unsigned char> m_pattern;
    std::thread m_thread;
    std::atomic<State> m_state{State::Connecting};
    std::atomic<std::uint16_t> m_localPort{0};
    std::atomic<bool> m_go{false};
    std::atomic<bool> m_stop{false};
    std::atomic<std::uint64_t> m_sent{0};
    pid_t m_child = -1;
    int m_toChild = -1;
    int m_fromChild = -1;
};

// A bench whose clients may run in processes starts its main with this: when the process is
// such a client (started with --flood-client=PORT:KIND), it runs the client and gives the exit
// status to return.
std::optional<int> RunIfFloodClientProcess(int argc, char** argv);

// The figures of one flood.
struct Flood {
    double seconds = 0;
    std::uint64_t bytes = 0;
    std::uint64_t reads = 0;
    std::uint64_t allocations = 0;
    long minorFaults = 0;
    long residentBeforeKb = 0;
    long residentAfterKb = 0;
    long residentMaxKb = 0;
    double BytesPerSecond() const { return static_cast<double>(bytes) / seconds; }
    double ReadsPerSecond() const { return static_cast<double>(reads) / seconds; }
    double AllocationsPerRead() const {
        return reads ? static_cast<double>(allocations) / static_cast<double>(reads) : 0;
    }
};

// The baseline: a plain non-blocking socket, one read of up to 100000 bytes per wake-up of
// poll, nothing done with the bytes, for `seconds`, with a client placed as `place`.
// `allocations`, when given, counts this thread's heap allocations so far.
Flood BareFlood(FloodKind kind, double seconds, std::uint64_t (*allocations)() = nullptr,
                ClientPlace place = ClientPlace::Thread);

// The figures every flood has, as members of a JSON object (without its braces): seconds, bytes
// and reads (with their rates), allocations and page faults per read, resident memory.
std::string FloodFiguresJson(const Flood& flood);

// The start of a bench's JSON object: its name, the date and the number of cores, with no
// closing brace.
std::string BenchJsonStart(const char* bench);

// What the flood benches take from their command line: --seconds=S (each short flood, default
// 5), --long-bytes=N (the long flood for resident memory; 0 skips it), --long-seconds=S (a bound
// on each long flood, default 300), --kinds=records,no_nul,equal. Other arguments go to `other`.
struct FloodOptions {
    double seconds = 5;
    std::uint64_t longBytes = 1000000000ULL;
    double longSeconds = 300;
    std::vector<FloodKind> kinds = {FloodKind::Records, FloodKind::NoNul, FloodKind::EqualReads};
};
FloodOptions ParseFloodOptions(int argc, char** argv,
                               const std::function<void(const std::string&)>& other = {});
// The text after `name` (which ends with '=') when `argument` starts with it, else nullptr.
const char* OptionValue(const std::string& argument, const char* name);
