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
// --long-seconds=S (a bound on each long flood, default 300), --kinds=records,no_nul,equal,
// --sample-allocations=N (print the call stack of every Nth allocation of the window's thread
// during the short floods to standard error, 64 at most).
// With assistive technology (inside bench/a11y/session, see bench/a11y/flood): --on-display
// (the window on the session's display instead of offscreen), --client-process (the client, for
// the window and the bare reader alike, in a process of its own), --focus-box (the received-text
// box takes the keyboard focus before the floods). "bench_flood: KIND flood ended" is printed on
// standard output the moment each short flood of the window ends.

#include <execinfo.h>
#include <malloc.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "FloodParts.h"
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

constexpr int kTickMs = 5;

struct Lateness {
    double p50 = 0;
    double p99 = 0;
    double max = 0;
    std::size_t ticks = 0;
};

// A flood of the window: the figures of every flood, and what only the window has.
struct WindowFlood : Flood {
    // Of the allocations, the ones made inside the window's ShowReceived.
    std::uint64_t showAllocations = 0;
    std::uint64_t paints = 0;
    // Frames drawn (window updates with their repaints), and the allocations made in them.
    std::uint64_t frames = 0;
    std::uint64_t frameAllocations = 0;
    Lateness lateness;
};

// Dismisses every box at once and remembers what it said.
class DismissingUser final : public User {
public:
    void ShowMessageBox(const MessageBoxRequest& request) override {
        ++boxes;
        last = request.text;
    }
    int boxes = 0;
    QString last;
};

// The real main window, with a tally of what reaches its ShowReceived.
class MeasuredDlg final : public CTarnwickDlg {
public:
    void ShowReceived(const unsigned char* bytes, int count) override {
        m_bytes += static_cast<std::uint64_t>(count);
        ++m_reads;
        const std::uint64_t before = t_allocations;
        CTarnwickDlg::ShowReceived(bytes, count);
        m_allocations += t_allocations - before;
    }
    std::uint64_t m_bytes = 0;
    std::uint64_t m_allocations = 0;
    std::uint64_t m_reads = 0;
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

// What bench_flood takes beyond the options of every flood bench.
struct WindowOptions {
    bool onDisplay = false;
    bool focusBox = false;
    ClientPlace clientPlace = ClientPlace::Thread;
};

// Everything done with the window, run inside its modal loop.
class WindowRun {
public:
    WindowRun(MeasuredDlg& dlg, DismissingUser& user, const WindowOptions& options)
        : m_dlg(dlg), m_user(user), m_options(options) {}

    bool Start() {
        m_port = ReservedLoopbackPort();
        m_dlg.m_ipAddress->SetAddress(127, 0, 0, 1);
        m_dlg.Control<QLineEdit>(IDC_PORT)->setText(QString::number(m_port));
        auto* start = m_dlg.Control<QAbstractButton>(IDC_START_SERVER);
        if (!start) return false;
        start->click();
        if (!m_dlg.Control<QWidget>(IDC_STOP_SERVER)->isEnabled()) return false;
        auto* box = m_dlg.Control<QAbstractScrollArea>(IDC_RECEIVED_TEXT);
        if (!box) return false;
        m_paints = new PaintCounter(box);
        box->viewport()->installEventFilter(m_paints);
        if (m_options.focusBox) box->setFocus(Qt::TabFocusReason);
        return true;
    }

    // The lateness of the same timer with the window at rest, nothing arriving.
    Lateness AtRest(double seconds) {
        m_probe.Start();
        RunEventsFor(seconds);
        return m_probe.Stop();
    }

    // One client until `enough` says so; its connection is announced and accepted first.
    WindowFlood Run(FloodKind kind, const std::function<bool(const Flood&, double)>& enough) {
        WindowFlood flood;
        const int boxesBefore = m_user.boxes;
        FloodClient client(m_port, kind, m_options.clientPlace);
        if (!client.WaitConnected()) return flood;
        const CClientSocket& slot = m_dlg.m_serverSocket.m_clientSocket;
        if (!RunEventsUntil(
                [&] {
                    return m_user.boxes > boxesBefore &&
                           PeerPortOf(slot.Descriptor()) == client.LocalPort();
                },
                10)) {
            std::fprintf(stderr, "bench_flood: the window did not accept the client\n");
            return flood;
        }
        if (m_user.last != QStringLiteral("Client Request Connection"))
            std::fprintf(stderr, "bench_flood: unexpected box\n");
        RunEventsFor(0.2);

        flood.residentBeforeKb = ResidentKb();
        flood.residentMaxKb = flood.residentBeforeKb;
        const std::uint64_t bytes = m_dlg.m_bytes;
        const std::uint64_t reads = m_dlg.m_reads;
        const std::uint64_t showAllocations = m_dlg.m_allocations;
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
        if (m_markEnds) {
            std::printf("bench_flood: %s flood started\n", Name(kind));
            std::fflush(stdout);
        }
        client.Go();
        QEventLoop loop;
        QTimer check;
        QObject::connect(&check, &QTimer::timeout, [&] {
            flood.bytes = m_dlg.m_bytes - bytes;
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
        flood.bytes = m_dlg.m_bytes - bytes;
        flood.reads = m_dlg.m_reads - reads;
        flood.showAllocations = m_dlg.m_allocations - showAllocations;
        flood.paints = m_paints->paints - paints;
        flood.residentAfterKb = ResidentKb();
        flood.residentMaxKb = std::max(flood.residentMaxKb, flood.residentAfterKb);
        client.Stop();
        // What the connection still holds is read before the next client comes.
        std::uint64_t seen = m_dlg.m_reads;
        RunEventsUntil(
            [&] {
                RunEventsFor(0.2);
                const bool quiet = m_dlg.m_reads == seen;
                seen = m_dlg.m_reads;
                return quiet;
            },
            30);
        return flood;
    }

private:
    MeasuredDlg& m_dlg;
    DismissingUser& m_user;
    WindowOptions m_options;
    std::uint16_t m_port = 0;
    PaintCounter* m_paints = nullptr;
    LatenessProbe m_probe;

public:
    bool m_markEnds = false;
};

// The window's own figures, as members of a JSON object (without its braces).
std::string WindowFiguresJson(const WindowFlood& flood) {
    const auto per = [](std::uint64_t count, std::uint64_t of) {
        return of ? static_cast<double>(count) / static_cast<double>(of) : 0.0;
    };
    char text[512];
    std::snprintf(text, sizeof text,
                  "\"allocations_per_read_in_show_received\": %.3f, "
                  "\"frames\": %llu, \"allocations_per_frame\": %.1f, "
                  "\"allocations_per_read_outside_frames\": %.3f, "
                  "\"paints\": %llu, \"paints_per_second\": %.1f, "
                  "\"lateness_ms\": {\"p50\": %.3f, \"p99\": %.3f, \"max\": %.3f, "
                  "\"ticks\": %zu}",
                  per(flood.showAllocations, flood.reads),
                  static_cast<unsigned long long>(flood.frames),
                  per(flood.frameAllocations, flood.frames),
                  per(flood.allocations - flood.frameAllocations, flood.reads),
                  static_cast<unsigned long long>(flood.paints),
                  static_cast<double>(flood.paints) / flood.seconds, flood.lateness.p50,
                  flood.lateness.p99, flood.lateness.max, flood.lateness.ticks);
    return text;
}

std::string WindowFloodJson(const WindowFlood& flood) {
    return "{" + FloodFiguresJson(flood) + ", " + WindowFiguresJson(flood) + "}";
}

std::uint64_t AllocationsOfThisThread() {
    return t_allocations;
}

}  // namespace

int main(int argc, char** argv) {
    if (const std::optional<int> status = RunIfFloodClientProcess(argc, argv)) return *status;
    WindowOptions windowOptions;
    const FloodOptions options = ParseFloodOptions(argc, argv, [&](const std::string& argument) {
        if (argument == "--on-display") windowOptions.onDisplay = true;
        if (argument == "--focus-box") windowOptions.focusBox = true;
        if (argument == "--client-process") windowOptions.clientPlace = ClientPlace::Process;
        if (const char* v = OptionValue(argument, "--sample-allocations="))
            g_sampleEvery = std::strtoull(v, nullptr, 10);
    });
    // backtrace loads what it needs on its first call; not from inside the allocator.
    void* warm[1];
    backtrace(warm, 1);
    if (!windowOptions.onDisplay && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    FrameCountingApplication application(argc, argv);
    g_application = &application;
    SetResourceModule(&TarnwickResources());
    DismissingUser user;
    SetCurrentUser(&user);

    struct KindResult {
        FloodKind kind;
        Flood bare;
        WindowFlood window;
    };
    std::vector<KindResult> results;
    std::vector<std::pair<FloodKind, WindowFlood>> longFloods;
    long residentAtStartKb = 0;
    Lateness atRest;
    bool started = false;

    MeasuredDlg dlg;
    QTimer::singleShot(0, [&] {
        RunEventsUntil([&] { return dlg.Window() && dlg.Window()->isVisible(); }, 10);
        RunEventsFor(0.3);
        WindowRun run(dlg, user, windowOptions);
        started = run.Start();
        run.m_markEnds = true;
        if (started) {
            residentAtStartKb = ResidentKb();
            atRest = run.AtRest(options.seconds);
            for (FloodKind kind : options.kinds) {
                KindResult result{kind, {}, {}};
                result.bare = BareFlood(kind, options.seconds, AllocationsOfThisThread,
                                        windowOptions.clientPlace);
                result.window = run.Run(
                    kind, [&](const Flood&, double elapsed) { return elapsed >= options.seconds; });
                results.push_back(result);
            }
            run.m_markEnds = false;
            if (options.longBytes > 0) {
                for (FloodKind kind : options.kinds) {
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

    std::string json = BenchJsonStart("flood") +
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
        json += ", \"" + std::string(Name(result.kind)) + "\": {\"bare\": {" +
                FloodFiguresJson(result.bare) + "}, \"window\": " + WindowFloodJson(result.window) +
                ", \"window_to_bare_bytes\": " + ratioText + "}";
    }
    for (const auto& [kind, flood] : longFloods) {
        char growth[64];
        std::snprintf(growth, sizeof growth, "%ld", flood.residentAfterKb - flood.residentBeforeKb);
        json += ", \"long_" + std::string(Name(kind)) + "\": " + WindowFloodJson(flood) +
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
