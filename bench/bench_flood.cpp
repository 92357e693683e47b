// A client that sends as fast as loopback allows, against the real main window (offscreen) and
// against a bare reader in the same run. The window is started through its own Start button on
// 127.0.0.1 and a free port; the "Client Request Connection" box is dismissed at once. Figures for
// each kind of data (repeated 52-byte alice/hello records, and bytes without a NUL code unit,
// which give the longest display texts): bytes and reads per second taken through ShowReceived,
// heap allocations per read on the window's thread (inside ShowReceived, and in drawing frames),
// frames drawn and repaints of the received-text box, the lateness of a 5 ms timer on the
// window's event loop (also measured first with the window at rest, nothing arriving, which
// shows what the machine itself adds), and resident memory before and after.
// Then a long flood (1 GB by default) for the growth of resident memory. Prints one JSON object
// as its last line. Loopback only.
//
// Options: --seconds=S (each short flood, default 5), --long-bytes=N (0 skips the long flood),
// --long-seconds=S (a bound on each long flood, default 300), --kinds=records,no_nul,
// --sample-allocations=N (print the call stack of every Nth allocation of the window's thread
// during the short floods to standard error, 64 at most).
// With assistive technology (inside bench/a11y/session, see bench/a11y/flood): --on-display
// (the window on the session's display instead of offscreen), --client-process (the client, for
// the window and the bare reader alike, in a process of its own), --focus-box (the received-text
// box takes the keyboard focus before the floods). "bench_flood: KIND flood ended" is printed on
// standard output the moment each short flood of the window ends.

#include <arpa/inet.h>
#include <execinfo.h>
#include <fcntl.h>
#include <malloc.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/sockets/SocketDispatch.h"
#include "platform/windows/User.h"
#include "support/ProcessProbes.h"
#include "ui/Resource.h"
#include "ui/Resources.h"
#include "ui/TarnwickDlg.h"

// Heap allocations made by each thread, counted in the C allocator's entry points (operator new
// and Qt's containers both end there).
namespace {
thread_local std::uint64_t t_allocations = 0;
// With --sample-allocations=N, the call stacks of every Nth allocation of the window's thread
// during the short floods, printed to standard error at the end.
constexpr int kSampleFrames = 12;
constexpr int kMaxSamples = 64;
struct AllocationSample {
    void* frames[kSampleFrames];
    int depth;
};
std::uint64_t g_sampleEvery = 0;
thread_local bool t_sampling = false;
thread_local bool t_inSample = false;
AllocationSample g_samples[kMaxSamples];
int g_sampleCount = 0;

void SampleAllocation() {
    if (!t_sampling || t_inSample || g_sampleCount >= kMaxSamples ||
        t_allocations % g_sampleEvery != 0)
        return;
    t_inSample = true;
    AllocationSample& sample = g_samples[g_sampleCount++];
    sample.depth = backtrace(sample.frames, kSampleFrames);
    t_inSample = false;
}
}  // namespace

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* pointer);

void* malloc(std::size_t size) {
    ++t_allocations;
    if (g_sampleEvery) SampleAllocation();
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
    ++t_allocations;
    return __libc_calloc(count, size);
}
void* realloc(void* pointer, std::size_t size) {
    ++t_allocations;
    return __libc_realloc(pointer, size);
}
void* memalign(std::size_t alignment, std::size_t size) {
    ++t_allocations;
    return __libc_memalign(alignment, size);
}
void* aligned_alloc(std::size_t alignment, std::size_t size) {
    ++t_allocations;
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** result, std::size_t alignment, std::size_t size) {
    ++t_allocations;
    void* pointer = __libc_memalign(alignment, size);
    if (!pointer) return ENOMEM;
    *result = pointer;
    return 0;
}
void free(void* pointer) {
    __libc_free(pointer);
}
}

namespace {

constexpr int kReadSize = 100000;
constexpr int kTickMs = 5;
constexpr std::size_t kRecordBytes = 52;

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Page faults of the process that needed no disk, so far.
long MinorFaults() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

long ResidentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

enum class Kind { Records, NoNul };

const char* Name(Kind kind) {
    return kind == Kind::Records ? "records" : "no_nul";
}

// What the client sends over and over: 52-byte records alice/hello, or letters (no zero byte,
// so no NUL code unit anywhere).
std::vector<unsigned char> Pattern(Kind kind) {
    constexpr std::size_t kRecords = 5000;
    std::vector<unsigned char> bytes;
    if (kind == Kind::Records) {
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

bool g_clientProcess = false;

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
    connected(ntohs(local.sin_port));
    while (!go() && !stop()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::size_t offset = 0;
    while (!stop()) {
        const ssize_t sent =
            ::send(fd, pattern.data() + offset, pattern.size() - offset, MSG_NOSIGNAL);
        if (sent > 0) {
            sentBytes.fetch_add(static_cast<std::uint64_t>(sent), std::memory_order_relaxed);
            offset = (offset + static_cast<std::size_t>(sent)) % pattern.size();
        } else if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            break;
        }
    }
    ::close(fd);
}

// The client of --client-process, in the child: told "g" (go) and then "s" (stop, or the end of
// its input) on standard input; says "connected PORT" or "failed" on standard output.
int RunClientProcess(std::uint16_t port, Kind kind) {
    std::atomic<std::uint64_t> sent{0};
    bool going = false;
    bool stopping = false;
    // Looks at standard input without waiting; a command or its end changes the state.
    const auto poll = [&] {
        pollfd entry{STDIN_FILENO, POLLIN, 0};
        while (!stopping && ::poll(&entry, 1, 0) > 0) {
            char command = 0;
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

// The client under test, on its own thread or (--client-process) in a process of its own:
// connects, waits for the go, then sends the pattern again and again until told to stop.
class FloodClient {
public:
    FloodClient(std::uint16_t port, Kind kind) : m_pattern(Pattern(kind)) {
        if (g_clientProcess)
            StartProcess(port, kind);
        else
            m_thread = std::thread([this, port] { Run(port); });
    }
    ~FloodClient() { Stop(); }
    FloodClient(const FloodClient&) = delete;
    FloodClient& operator=(const FloodClient&) = delete;

    bool WaitConnected() {
        if (m_child > 0) return ReadConnected();
        while (m_state.load() == State::Connecting) std::this_thread::yield();
        return m_state.load() == State::Connected;
    }
    std::uint16_t LocalPort() const { return m_localPort.load(); }
    void Go() {
        m_go.store(true);
        if (m_toChild >= 0) static_cast<void>(::write(m_toChild, "g", 1));
    }
    void Stop() {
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

private:
    enum class State { Connecting, Connected, Failed };

    void StartProcess(std::uint16_t port, Kind kind) {
        int toChild[2];
        int fromChild[2];
        if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
        const std::string argument = "--flood-client=" + std::to_string(port) + ":" + Name(kind);
        char program[] = "/proc/self/exe";
        char* argv[] = {program, const_cast<char*>(argument.c_str()), nullptr};
        if (::posix_spawn(&m_child, program, &actions, nullptr, argv, environ) != 0) m_child = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(toChild[0]);
        ::close(fromChild[1]);
        m_toChild = toChild[1];
        m_fromChild = fromChild[0];
    }

    bool ReadConnected() {
        std::string line;
        char unit = 0;
        while (::read(m_fromChild, &unit, 1) == 1 && unit != '\n') line += unit;
        if (line.rfind("connected ", 0) != 0) return false;
        m_localPort.store(static_cast<std::uint16_t>(std::atoi(line.c_str() + 10)));
        return true;
    }

    void Run(std::uint16_t port) {
        SendFlood(
            port, m_pattern,
            [this](std::uint16_t local) {
                m_localPort.store(local);
                m_state.store(local ? State::Connected : State::Failed);
            },
            [this] { return m_go.load(); }, [this] { return m_stop.load(); }, m_sent);
    }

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

struct Lateness {
    double p50 = 0;
    double p99 = 0;
    double max = 0;
    std::size_t ticks = 0;
};

struct Flood {
    double seconds = 0;
    std::uint64_t bytes = 0;
    std::uint64_t reads = 0;
    std::uint64_t allocations = 0;
    // Of those, the ones made inside the window's ShowReceived.
    std::uint64_t showAllocations = 0;
    std::uint64_t paints = 0;
    long minorFaults = 0;
    // Frames drawn (window updates with their repaints), and the allocations made in them.
    std::uint64_t frames = 0;
    std::uint64_t frameAllocations = 0;
    long residentBeforeKb = 0;
    long residentAfterKb = 0;
    long residentMaxKb = 0;
    Lateness lateness;
    double BytesPerSecond() const { return static_cast<double>(bytes) / seconds; }
    double ReadsPerSecond() const { return static_cast<double>(reads) / seconds; }
    double AllocationsPerRead() const {
        return reads ? static_cast<double>(allocations) / static_cast<double>(reads) : 0;
    }
};

// The baseline: a plain non-blocking socket, one read of up to 100000 bytes per wake-up of
// poll, nothing done with the bytes.
Flood BareFlood(Kind kind, double seconds) {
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
    const std::uint64_t allocationsBefore = t_allocations;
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
    flood.allocations = t_allocations - allocationsBefore;
    flood.minorFaults = MinorFaults() - faults;
    flood.residentAfterKb = ResidentKb();
    client.Stop();
    ::close(fd);
    return flood;
}

// Dismisses every box at once and remembers what it said.
class DismissingUser final : public CUser {
public:
    int ShowMessageBox(const MessageBoxRequest& request) override {
        ++boxes;
        last = request.text;
        return IDOK;
    }
    int boxes = 0;
    CString last;
};

// The real main window, with a tally of what reaches its ShowReceived.
class MeasuredDlg final : public CTarnwickDlg {
public:
    void ShowReceived(const unsigned char* bytes, int count) override {
        m_nBytes += static_cast<std::uint64_t>(count);
        ++m_nReads;
        const std::uint64_t before = t_allocations;
        CTarnwickDlg::ShowReceived(bytes, count);
        m_nAllocations += t_allocations - before;
    }
    std::uint64_t m_nBytes = 0;
    std::uint64_t m_nAllocations = 0;
    std::uint64_t m_nReads = 0;
};

// Counts the frames of every window (an update request with the repaints it brings) and the
// allocations made while drawing them.
class FrameCountingApplication final : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        if (m_inFrame || event->type() != QEvent::UpdateRequest)
            return QApplication::notify(receiver, event);
        m_inFrame = true;
        const std::uint64_t before = t_allocations;
        const bool result = QApplication::notify(receiver, event);
        frameAllocations += t_allocations - before;
        ++frames;
        m_inFrame = false;
        return result;
    }
    std::uint64_t frames = 0;
    std::uint64_t frameAllocations = 0;

private:
    bool m_inFrame = false;
};

FrameCountingApplication* g_application = nullptr;

class PaintCounter final : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
    std::uint64_t paints = 0;
};

// A 5 ms single-shot timer restarted from its own handler; each lateness is how long after its
// due time it ran.
class LatenessProbe {
public:
    LatenessProbe() {
        m_timer.setSingleShot(true);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_late.push_back(static_cast<double>(std::max<qint64>(0, now - m_due)) / 1e6);
            Arm();
        });
        m_late.reserve(1 << 20);
    }
    void Start() {
        m_late.clear();
        m_clock.start();
        Arm();
    }
    Lateness Stop() {
        m_timer.stop();
        Lateness result;
        result.ticks = m_late.size();
        if (m_late.empty()) return result;
        std::sort(m_late.begin(), m_late.end());
        const auto at = [&](double q) {
            return m_late[std::min(m_late.size() - 1, static_cast<std::size_t>(
                                                          q * static_cast<double>(m_late.size())))];
        };
        result.p50 = at(0.5);
        result.p99 = at(0.99);
        result.max = m_late.back();
        return result;
    }

private:
    void Arm() {
        m_due = m_clock.nsecsElapsed() + kTickMs * 1000000LL;
        m_timer.start(kTickMs);
    }
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_due = 0;
    std::vector<double> m_late;
};

void RunEventsFor(double seconds) {
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(seconds * 1000), Qt::PreciseTimer, &loop,
                       &QEventLoop::quit);
    loop.exec();
}

bool RunEventsUntil(const std::function<bool()>& done, double seconds) {
    const Clock::time_point start = Clock::now();
    while (!done()) {
        if (SecondsSince(start) > seconds) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

struct Options {
    double seconds = 5;
    std::uint64_t longBytes = 1000000000ULL;
    double longSeconds = 300;
    std::vector<Kind> kinds = {Kind::Records, Kind::NoNul};
    bool onDisplay = false;
    bool focusBox = false;
};

Options ParseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto value = [&](const char* name) -> const char* {
            const std::size_t n = std::strlen(name);
            return arg.compare(0, n, name) == 0 ? arg.c_str() + n : nullptr;
        };
        if (const char* v = value("--seconds=")) options.seconds = std::atof(v);
        if (arg == "--on-display") options.onDisplay = true;
        if (arg == "--focus-box") options.focusBox = true;
        if (arg == "--client-process") g_clientProcess = true;
        if (const char* v = value("--long-bytes="))
            options.longBytes = std::strtoull(v, nullptr, 10);
        if (const char* v = value("--long-seconds=")) options.longSeconds = std::atof(v);
        if (const char* v = value("--sample-allocations="))
            g_sampleEvery = std::strtoull(v, nullptr, 10);
        if (const char* v = value("--kinds=")) {
            options.kinds.clear();
            const std::string list = v;
            if (list.find("records") != std::string::npos) options.kinds.push_back(Kind::Records);
            if (list.find("no_nul") != std::string::npos) options.kinds.push_back(Kind::NoNul);
        }
    }
    return options;
}

// Everything done with the window, run inside its modal loop.
class WindowRun {
public:
    WindowRun(MeasuredDlg& dlg, DismissingUser& user, bool focusBox)
        : m_dlg(dlg), m_user(user), m_focusBox(focusBox) {}

    bool Start() {
        m_port = ReservedLoopbackPort();
        m_dlg.m_ipAddress.SetAddress(127, 0, 0, 1);
        CString portText;
        portText.Format(u"%lu", static_cast<unsigned long>(m_port));
        m_dlg.GetDlgItem(IDC_PORT)->SetWindowText(portText);
        auto* start = qobject_cast<QAbstractButton*>(m_dlg.GetDlgItem(IDC_START_SERVER)->m_hWnd);
        if (!start) return false;
        start->click();
        if (!m_dlg.GetDlgItem(IDC_STOP_SERVER)->IsWindowEnabled()) return false;
        auto* box = qobject_cast<QAbstractScrollArea*>(m_dlg.GetDlgItem(IDC_RECEIVED_TEXT)->m_hWnd);
        if (!box) return false;
        m_paints = new PaintCounter(box);
        box->viewport()->installEventFilter(m_paints);
        if (m_focusBox) box->setFocus(Qt::TabFocusReason);
        return true;
    }

    // The lateness of the same timer with the window at rest, nothing arriving.
    Lateness AtRest(double seconds) {
        m_probe.Start();
        RunEventsFor(seconds);
        return m_probe.Stop();
    }

    // One client until `enough` says so; its connection is announced and accepted first.
    Flood Run(Kind kind, const std::function<bool(const Flood&, double)>& enough) {
        Flood flood;
        const int boxesBefore = m_user.boxes;
        FloodClient client(m_port, kind);
        if (!client.WaitConnected()) return flood;
        const SOCKET& slot = m_dlg.m_serverSocket.m_clientSocket.m_hSocket;
        if (!RunEventsUntil(
                [&] {
                    return m_user.boxes > boxesBefore && PeerPortOf(slot) == client.LocalPort();
                },
                10)) {
            std::fprintf(stderr, "bench_flood: the window did not accept the client\n");
            return flood;
        }
        if (m_user.last != CString(u"Client Request Connection"))
            std::fprintf(stderr, "bench_flood: unexpected box\n");
        RunEventsFor(0.2);

        flood.residentBeforeKb = ResidentKb();
        flood.residentMaxKb = flood.residentBeforeKb;
        const std::uint64_t bytes = m_dlg.m_nBytes;
        const std::uint64_t reads = m_dlg.m_nReads;
        const std::uint64_t showAllocations = m_dlg.m_nAllocations;
        const std::uint64_t paints = m_paints->paints;
        QTimer sampler;
        QObject::connect(&sampler, &QTimer::timeout, [&] {
            flood.residentMaxKb = std::max(flood.residentMaxKb, ResidentKb());
        });
        sampler.start(100);
        m_probe.Start();
        const std::uint64_t allocations = t_allocations;
        const std::uint64_t frames = g_application->frames;
        const std::uint64_t frameAllocations = g_application->frameAllocations;
        const long faults = MinorFaults();
        const Clock::time_point start = Clock::now();
        t_sampling = g_sampleEvery != 0;
        client.Go();
        QEventLoop loop;
        QTimer check;
        QObject::connect(&check, &QTimer::timeout, [&] {
            flood.bytes = m_dlg.m_nBytes - bytes;
            if (enough(flood, SecondsSince(start))) loop.quit();
        });
        check.start(20);
        loop.exec();
        check.stop();
        if (m_markEnds) {
            std::printf("bench_flood: %s flood ended\n", Name(kind));
            std::fflush(stdout);
        }
        t_sampling = false;
        flood.allocations = t_allocations - allocations;
        flood.minorFaults = MinorFaults() - faults;
        flood.frames = g_application->frames - frames;
        flood.frameAllocations = g_application->frameAllocations - frameAllocations;
        flood.seconds = SecondsSince(start);
        flood.lateness = m_probe.Stop();
        sampler.stop();
        flood.bytes = m_dlg.m_nBytes - bytes;
        flood.reads = m_dlg.m_nReads - reads;
        flood.showAllocations = m_dlg.m_nAllocations - showAllocations;
        flood.paints = m_paints->paints - paints;
        flood.residentAfterKb = ResidentKb();
        flood.residentMaxKb = std::max(flood.residentMaxKb, flood.residentAfterKb);
        client.Stop();
        // What the connection still holds is read before the next client comes.
        std::uint64_t seen = m_dlg.m_nReads;
        RunEventsUntil(
            [&] {
                RunEventsFor(0.2);
                const bool quiet = m_dlg.m_nReads == seen;
                seen = m_dlg.m_nReads;
                return quiet;
            },
            30);
        return flood;
    }

private:
    MeasuredDlg& m_dlg;
    DismissingUser& m_user;
    bool m_focusBox;
    std::uint16_t m_port = 0;
    PaintCounter* m_paints = nullptr;
    LatenessProbe m_probe;

public:
    bool m_markEnds = false;
};

std::string FloodJson(const Flood& flood, bool window) {
    char text[1024];
    int n = std::snprintf(
        text, sizeof text,
        "{\"seconds\": %.3f, \"bytes\": %llu, \"bytes_per_second\": %.0f, "
        "\"reads\": %llu, \"reads_per_second\": %.0f, "
        "\"allocations_per_read\": %.3f, \"page_faults_per_read\": %.3f",
        flood.seconds, static_cast<unsigned long long>(flood.bytes), flood.BytesPerSecond(),
        static_cast<unsigned long long>(flood.reads), flood.ReadsPerSecond(),
        flood.AllocationsPerRead(),
        flood.reads ? static_cast<double>(flood.minorFaults) / static_cast<double>(flood.reads)
                    : 0.0);
    if (window)
        n += std::snprintf(
            text + n, sizeof text - static_cast<std::size_t>(n),
            ", \"allocations_per_read_in_show_received\": %.3f, "
            "\"frames\": %llu, \"allocations_per_frame\": %.1f, "
            "\"allocations_per_read_outside_frames\": %.3f, "
            "\"paints\": %llu, \"paints_per_second\": %.1f, "
            "\"lateness_ms\": {\"p50\": %.3f, \"p99\": %.3f, \"max\": %.3f, "
            "\"ticks\": %zu}",
            flood.reads
                ? static_cast<double>(flood.showAllocations) / static_cast<double>(flood.reads)
                : 0.0,
            static_cast<unsigned long long>(flood.frames),
            flood.frames
                ? static_cast<double>(flood.frameAllocations) / static_cast<double>(flood.frames)
                : 0.0,
            flood.reads ? static_cast<double>(flood.allocations - flood.frameAllocations) /
                              static_cast<double>(flood.reads)
                        : 0.0,
            static_cast<unsigned long long>(flood.paints),
            static_cast<double>(flood.paints) / flood.seconds, flood.lateness.p50,
            flood.lateness.p99, flood.lateness.max, flood.lateness.ticks);
    std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n),
                  ", \"rss_before_kb\": %ld, \"rss_after_kb\": %ld, \"rss_max_kb\": %ld}",
                  flood.residentBeforeKb, flood.residentAfterKb,
                  std::max(flood.residentMaxKb, flood.residentAfterKb));
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--flood-client=", 0) != 0) continue;
        const std::string spec = arg.substr(15);
        const auto port = static_cast<std::uint16_t>(std::atoi(spec.c_str()));
        const Kind kind = spec.find("no_nul") != std::string::npos ? Kind::NoNul : Kind::Records;
        return RunClientProcess(port, kind);
    }
    const Options options = ParseOptions(argc, argv);
    // backtrace loads what it needs on its first call; not from inside the allocator.
    void* warm[1];
    backtrace(warm, 1);
    if (!options.onDisplay && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    FrameCountingApplication application(argc, argv);
    g_application = &application;
    AfxSetResourceHandle(&TarnwickResources());
    DismissingUser user;
    SetCurrentUser(&user);

    struct KindResult {
        Kind kind;
        Flood bare;
        Flood window;
    };
    std::vector<KindResult> results;
    std::vector<std::pair<Kind, Flood>> longFloods;
    long residentAtStartKb = 0;
    Lateness atRest;
    bool started = false;

    MeasuredDlg dlg;
    QTimer::singleShot(0, [&] {
        RunEventsUntil([&] { return dlg.m_hWnd && dlg.m_hWnd->isVisible(); }, 10);
        RunEventsFor(0.3);
        WindowRun run(dlg, user, options.focusBox);
        started = run.Start();
        run.m_markEnds = true;
        if (started) {
            residentAtStartKb = ResidentKb();
            atRest = run.AtRest(options.seconds);
            for (Kind kind : options.kinds) {
                KindResult result{kind, {}, {}};
                result.bare = BareFlood(kind, options.seconds);
                result.window = run.Run(
                    kind, [&](const Flood&, double elapsed) { return elapsed >= options.seconds; });
                results.push_back(result);
            }
            run.m_markEnds = false;
            if (options.longBytes > 0) {
                for (Kind kind : options.kinds) {
                    malloc_trim(0);
                    longFloods.emplace_back(kind,
                                            run.Run(kind, [&](const Flood& flood, double elapsed) {
                                                return flood.bytes >= options.longBytes ||
                                                       elapsed >= options.longSeconds;
                                            }));
                }
            }
        }
        dlg.EndDialog(IDCANCEL);
    });
    dlg.DoModal();
    SetCurrentUser(nullptr);
    if (!started) {
        std::fprintf(stderr, "bench_flood: the window did not start listening\n");
        return 1;
    }

    char date[32];
    const std::time_t now = std::time(nullptr);
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", std::localtime(&now));
    std::string json = "{\"bench\": \"flood\", \"date\": \"" + std::string(date) +
                       "\", \"cores\": " + std::to_string(std::thread::hardware_concurrency()) +
                       ", \"rss_window_started_kb\": " + std::to_string(residentAtStartKb);
    char rest[160];
    std::snprintf(rest, sizeof rest,
                  ", \"lateness_at_rest_ms\": {\"p50\": %.3f, \"p99\": %.3f, \"max\": %.3f, "
                  "\"ticks\": %zu}",
                  atRest.p50, atRest.p99, atRest.max, atRest.ticks);
    json += rest;
    for (const KindResult& result : results) {
        const double ratio = result.window.BytesPerSecond() / result.bare.BytesPerSecond();
        char ratioText[64];
        std::snprintf(ratioText, sizeof ratioText, "%.3f", ratio);
        json += ", \"" + std::string(Name(result.kind)) +
                "\": {\"bare\": " + FloodJson(result.bare, false) +
                ", \"window\": " + FloodJson(result.window, true) +
                ", \"window_to_bare_bytes\": " + ratioText + "}";
    }
    for (const auto& [kind, flood] : longFloods) {
        char growth[64];
        std::snprintf(growth, sizeof growth, "%ld", flood.residentAfterKb - flood.residentBeforeKb);
        json += ", \"long_" + std::string(Name(kind)) + "\": " + FloodJson(flood, true) +
                ", \"long_" + Name(kind) + "_rss_growth_kb\": " + growth;
    }
    json += "}";
    for (int i = 0; i < g_sampleCount; ++i) {
        std::fprintf(stderr, "allocation sample %d:\n", i);
        backtrace_symbols_fd(g_samples[i].frames, g_samples[i].depth, STDERR_FILENO);
    }
    std::fflush(stdout);
    std::printf("\n%s\n", json.c_str());
    return 0;
}
