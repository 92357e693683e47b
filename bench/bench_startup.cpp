// Start-up of the real program, in its own Chinese and in English, against a minimal Qt dialog
// program, all offscreen: the time from starting the process to its first window shown (exposed
// and painted once), and resident memory once the window has been at rest for a second. The
// programs run one after another, in turn, each with the start-up probe preloaded
// (bench/startup_probe.cpp) and, for the single-instance guard, a runtime directory of its own.
// The Chinese program and the minimal dialog run under LANG=C.UTF-8, the English program under
// LANG=en_US.UTF-8; the other locale variables are cleared. Prints one JSON object with the
// medians.
//
// The minimal dialog is this program run with --minimal-dialog. Options: --runs=N (default 7),
// --program=PATH (default ../src/app/tarnwick beside this bench), --probe=PATH (default
// libstartup_probe.so beside it), --rest-ms=MS (default 1000).

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

int RunMinimalDialog(int argc, char** argv) {
    QApplication application(argc, argv);
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Minimal"));
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QStringLiteral("A minimal dialog"), &dialog));
    auto* button = new QPushButton(QStringLiteral("OK"), &dialog);
    QObject::connect(button, &QPushButton::clicked, &dialog, &QDialog::accept);
    layout->addWidget(button);
    dialog.exec();
    return 0;
}

long long MonotonicNs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

struct Run {
    double shownMs = -1;
    long residentKb = -1;
};

// Starts `argv` with the probe and reads what it reports; the program ends itself after the
// resident-memory line.
std::optional<Run> StartOnce(const std::vector<std::string>& args, const std::string& lang,
                             const std::string& probe, int restMs) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return std::nullopt;
    ::fcntl(pipeFds[0], F_SETFD, FD_CLOEXEC);
    char runtimeTemplate[] = "/tmp/startup-bench-XXXXXX";
    const char* runtime = ::mkdtemp(runtimeTemplate);
    if (!runtime) return std::nullopt;

    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (entry.rfind("LD_PRELOAD=", 0) == 0 || entry.rfind("XDG_RUNTIME_DIR=", 0) == 0 ||
            entry.rfind("STARTUP_PROBE_", 0) == 0 || entry.rfind("LANG", 0) == 0 ||
            entry.rfind("LC_", 0) == 0)
            continue;
        environment.push_back(entry);
    }
    if (!std::getenv("QT_QPA_PLATFORM")) environment.emplace_back("QT_QPA_PLATFORM=offscreen");
    environment.push_back("LANG=" + lang);
    environment.push_back("LD_PRELOAD=" + probe);
    environment.push_back("XDG_RUNTIME_DIR=" + std::string(runtime));
    environment.push_back("STARTUP_PROBE_FD=" + std::to_string(pipeFds[1]));
    environment.push_back("STARTUP_PROBE_REST_MS=" + std::to_string(restMs));
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> argsCopy = args;
    std::vector<char*> argv;
    for (std::string& arg : argsCopy) argv.push_back(arg.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The program's diagnostic line is not wanted here.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = -1;
    const long long started = MonotonicNs();
    const int spawned = ::posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (spawned != 0) {
        ::close(pipeFds[0]);
        return std::nullopt;
    }

    Run run;
    std::string received;
    const long long deadline = started + 60LL * 1000000000LL;
    while (run.residentKb < 0 && MonotonicNs() < deadline) {
        pollfd entry{pipeFds[0], POLLIN, 0};
        if (::poll(&entry, 1, 100) <= 0) continue;
        char buffer[256];
        const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        received.append(buffer, static_cast<std::size_t>(n));
        std::size_t end;
        while ((end = received.find('\n')) != std::string::npos) {
            const std::string line = received.substr(0, end);
            received.erase(0, end + 1);
            if (line.rfind("shown ", 0) == 0)
                run.shownMs = static_cast<double>(std::atoll(line.c_str() + 6) - started) / 1e6;
            else if (line.rfind("rss_kb ", 0) == 0)
                run.residentKb = std::atol(line.c_str() + 7);
        }
    }
    ::close(pipeFds[0]);
    // The probe ends the program; one that does not end soon is ended here.
    int status = 0;
    for (int i = 0; i < 100 && ::waitpid(child, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (::waitpid(child, &status, WNOHANG) == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
    }
    std::error_code ignored;
    std::filesystem::remove_all(runtime, ignored);
    if (run.shownMs < 0 || run.residentKb < 0) return std::nullopt;
    return run;
}

template <typename T>
T Median(std::vector<T> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Series {
    std::vector<double> shownMs;
    std::vector<long> residentKb;
};

std::string SeriesJson(const Series& series) {
    char text[512];
    std::snprintf(text, sizeof text,
                  "{\"runs\": %zu, \"shown_ms_median\": %.1f, \"shown_ms_min\": %.1f, "
                  "\"shown_ms_max\": %.1f, \"rss_at_rest_kb_median\": %ld}",
                  series.shownMs.size(), Median(series.shownMs),
                  *std::min_element(series.shownMs.begin(), series.shownMs.end()),
                  *std::max_element(series.shownMs.begin(), series.shownMs.end()),
                  Median(series.residentKb));
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 7;
    int restMs = 1000;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    std::string program = (self.parent_path().parent_path() / "src/app/tarnwick").string();
    std::string probe = (self.parent_path() / "libstartup_probe.so").string();
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--minimal-dialog") return RunMinimalDialog(argc, argv);
        if (arg.rfind("--runs=", 0) == 0) runs = std::max(1, std::atoi(arg.c_str() + 7));
        if (arg.rfind("--rest-ms=", 0) == 0) restMs = std::atoi(arg.c_str() + 10);
        if (arg.rfind("--program=", 0) == 0) program = arg.substr(10);
        if (arg.rfind("--probe=", 0) == 0) probe = arg.substr(8);
    }
    const std::vector<std::string> programArgs = {program};
    const std::vector<std::string> minimalArgs = {self.string(), "--minimal-dialog"};

    struct Variant {
        const char* name;
        const std::vector<std::string>* args;
        std::string lang;
        Series series;
    };
    Variant variants[] = {
        {"the program in Chinese", &programArgs, "C.UTF-8", {}},
        {"the program in English", &programArgs, "en_US.UTF-8", {}},
        {"the minimal dialog", &minimalArgs, "C.UTF-8", {}},
    };
    constexpr int kVariants = static_cast<int>(std::size(variants));
    // A warm-up of each, not counted, then all in turn, each run starting with the next one.
    for (Variant& variant : variants) StartOnce(*variant.args, variant.lang, probe, restMs);
    for (int i = 0; i < runs; ++i) {
        for (int k = 0; k < kVariants; ++k) {
            Variant& variant = variants[(i + k) % kVariants];
            const std::optional<Run> run = StartOnce(*variant.args, variant.lang, probe, restMs);
            if (!run) {
                std::fprintf(stderr, "bench_startup: %s did not report its window\n", variant.name);
                return 1;
            }
            variant.series.shownMs.push_back(run->shownMs);
            variant.series.residentKb.push_back(run->residentKb);
        }
    }
    const Series& real = variants[0].series;
    const Series& english = variants[1].series;
    const Series& minimal = variants[2].series;

    char date[32];
    const std::time_t now = std::time(nullptr);
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", std::localtime(&now));
    const double timeRatio = Median(real.shownMs) / Median(minimal.shownMs);
    const double englishRatio = Median(english.shownMs) / Median(minimal.shownMs);
    const double englishToChinese = Median(english.shownMs) / Median(real.shownMs);
    const long extraKb = Median(real.residentKb) - Median(minimal.residentKb);
    std::printf(
        "{\"bench\": \"startup\", \"date\": \"%s\", \"cores\": %u, \"rest_ms\": %d, "
        "\"tarnwick\": %s, \"tarnwick_english\": %s, \"minimal_dialog\": %s, "
        "\"shown_time_ratio\": %.3f, \"shown_time_ratio_english\": %.3f, "
        "\"english_to_chinese\": %.3f, \"rss_extra_kb\": %ld}\n",
        date, std::thread::hardware_concurrency(), restMs, SeriesJson(real).c_str(),
        SeriesJson(english).c_str(), SeriesJson(minimal).c_str(), timeRatio, englishRatio,
        englishToChinese, extraKb);
    return 0;
}
