// Preloaded (LD_PRELOAD) into a program under the start-up bench; the program itself knows
// nothing of it. When the application object is made it watches for the first top-level window
// to be exposed; once that window's first frame has been painted it writes
// "shown <CLOCK_MONOTONIC ns>" to the descriptor in STARTUP_PROBE_FD, waits STARTUP_PROBE_REST_MS
// (default 1000) with the program idle, writes "rss_kb <VmRSS>" and ends the program's event
// loops, so that the program closes as it would.

#include <unistd.h>

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

int ReportDescriptor() {
    const char* fd = std::getenv("STARTUP_PROBE_FD");
    return fd ? std::atoi(fd) : -1;
}

void Report(const char* line) {
    const int fd = ReportDescriptor();
    if (fd >= 0) {
        const ssize_t written = ::write(fd, line, std::strlen(line));
        static_cast<void>(written);
    }
}

long ResidentKb() {
    FILE* status = std::fopen("/proc/self/status", "r");
    if (!status) return -1;
    char line[256];
    long kb = -1;
    while (std::fgets(line, sizeof line, status))
        if (std::strncmp(line, "VmRSS:", 6) == 0) kb = std::strtol(line + 6, nullptr, 10);
    std::fclose(status);
    return kb;
}

class FirstExposeWatch final : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (m_seen || event->type() != QEvent::Expose || !watched->isWindowType()) return false;
        const auto* window = static_cast<QWindow*>(watched);
        if (!window->isTopLevel() || !window->isExposed()) return false;
        m_seen = true;
        // Runs once the expose (and the first paint that it brings) has been handled.
        QTimer::singleShot(0, this, [] {
            timespec now{};
            ::clock_gettime(CLOCK_MONOTONIC, &now);
            char line[64];
            std::snprintf(line, sizeof line, "shown %lld\n",
                          static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
            Report(line);
            const char* rest = std::getenv("STARTUP_PROBE_REST_MS");
            QTimer::singleShot(rest ? std::atoi(rest) : 1000, [] {
                char rss[64];
                std::snprintf(rss, sizeof rss, "rss_kb %ld\n", ResidentKb());
                Report(rss);
                QCoreApplication::exit(0);
            });
        });
        return false;
    }

private:
    bool m_seen = false;
};

void InstallProbe() {
    QCoreApplication* application = QCoreApplication::instance();
    application->installEventFilter(new FirstExposeWatch(application));
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(InstallProbe)
