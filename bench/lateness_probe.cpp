// Preloaded (LD_PRELOAD) into a program under bench/a11y/desktop_flood.py; the program itself
// knows nothing of it. It runs a 5 ms timer on the main thread, whose event loop also serves the
// program's windows and sockets, and keeps how late each tick ran. Each SIGUSR1 closes a segment:
// the lateness of the ticks due since the segment before is appended as one JSON line to the file
// named by LATENESS_PROBE_FILE, and a new segment starts. The open segment is written when the
// program ends as well. Without LATENESS_PROBE_FILE the probe does nothing.

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace {

constexpr int kTickMs = 5;
constexpr std::int64_t kNsPerMs = 1000000;

// The signal handler only notes when it came and wakes the main thread through this pipe.
int g_wake[2] = {-1, -1};

std::int64_t MonotonicNs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

void OnSegmentSignal(int) {
    const int saved = errno;
    const std::int64_t at = MonotonicNs();
    const ssize_t written = ::write(g_wake[1], &at, sizeof at);
    static_cast<void>(written);
    errno = saved;
}

class LatenessProbe final : public QObject {
public:
    LatenessProbe(int report, QObject* parent) : QObject(parent), m_report(report) {
        m_segmentStartNs = MonotonicNs();
        m_late.reserve(1 << 16);
        m_timer.setSingleShot(true);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            const std::int64_t late = std::max<std::int64_t>(0, MonotonicNs() - m_dueNs);
            m_late.push_back(static_cast<double>(late) / kNsPerMs);
            Arm();
            CloseWaitingSegments();
        });
        auto* wake = new QSocketNotifier(g_wake[0], QSocketNotifier::Read, this);
        QObject::connect(wake, &QSocketNotifier::activated, this, [this] {
            std::int64_t at = 0;
            while (::read(g_wake[0], &at, sizeof at) == sizeof at) m_waitingEnds.push_back(at);
            // A tick due before the signal came belongs to the segment it ends, however late
            // it runs: it was held up by what happened then.
            if (m_dueNs >= m_waitingEnds.back()) CloseWaitingSegments();
        });
        Arm();
    }

    ~LatenessProbe() override {
        CloseWaitingSegments();
        WriteSegment(MonotonicNs(), true);
        ::close(m_report);
    }

    LatenessProbe(const LatenessProbe&) = delete;
    LatenessProbe& operator=(const LatenessProbe&) = delete;

private:
    void Arm() {
        m_dueNs = MonotonicNs() + kTickMs * kNsPerMs;
        m_timer.start(kTickMs);
    }

    void CloseWaitingSegments() {
        for (const std::int64_t end : m_waitingEnds) WriteSegment(end, false);
        m_waitingEnds.clear();
    }

    void WriteSegment(std::int64_t endNs, bool programEnds) {
        std::sort(m_late.begin(), m_late.end());
        const auto at = [this](double q) {
            if (m_late.empty()) return 0.0;
            return m_late[std::min(m_late.size() - 1, static_cast<std::size_t>(
                                                          q * static_cast<double>(m_late.size())))];
        };
        char line[320];
        const int length =
            std::snprintf(line, sizeof line,
                          "{\"segment\": %d, \"seconds\": %.3f, \"ticks\": %zu, \"p50_ms\": %.3f, "
                          "\"p99_ms\": %.3f, \"max_ms\": %.3f, \"program_ends\": %s}\n",
                          m_segment++, static_cast<double>(endNs - m_segmentStartNs) / 1e9,
                          m_late.size(), at(0.5), at(0.99), m_late.empty() ? 0.0 : m_late.back(),
                          programEnds ? "true" : "false");
        // One write per line, to a file opened for appending: a reader never sees half a line.
        const ssize_t written = ::write(m_report, line, static_cast<std::size_t>(length));
        static_cast<void>(written);
        m_late.clear();
        m_segmentStartNs = endNs;
    }

    int m_report;
    QTimer m_timer;
    std::int64_t m_dueNs = 0;
    std::int64_t m_segmentStartNs = 0;
    int m_segment = 0;
    std::vector<double> m_late;
    std::vector<std::int64_t> m_waitingEnds;
};

void InstallProbe() {
    const char* path = std::getenv("LATENESS_PROBE_FILE");
    if (!path || !*path) return;
    const int report = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (report < 0 || ::pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::fprintf(stderr, "lateness probe: cannot open %s or its pipe\n", path);
        if (report >= 0) ::close(report);
        return;
    }
    struct sigaction action {};
    action.sa_handler = OnSegmentSignal;
    action.sa_flags = SA_RESTART;
    ::sigemptyset(&action.sa_mask);
    ::sigaction(SIGUSR1, &action, nullptr);
    new LatenessProbe(report, QCoreApplication::instance());
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(InstallProbe)
