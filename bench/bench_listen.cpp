// tarnwick-listen under a loopback flood, against a bare reader in the same run (the bare reader
// and the client are those of bench_flood). The program runs as it would in a script: its own
// process, on 127.0.0.1 and a free port (read from its "listening on" line), --accept=all,
// standard output to /dev/null, in each form: plain, JSON, with the notes of each read
// (--diagnose), with its bytes (--hex), with both, and with both in JSON. For each kind of data
// (repeated 52-byte alice/hello records, and bytes without a NUL code unit, whose reads are the
// longest display texts) and each form, rounds of the bare reader and then the program, each for
// the same time; the figure is the program's bytes per second against the bare reader's, over all
// rounds and the median of the rounds, which a machine busy with other work moves less. The
// program's bytes are those the client got sent while it alone read them. Beside it, the CPU time
// each reader spent per byte. With --baseline=PATH, an earlier build of the program runs in the
// same rounds in the forms it knows (plain and JSON), right after the program, for the program's
// figure against it. Then a long flood (1 GB by default) of each kind and form, for its rate
// against the bare reader's of the rounds and for the growth of the program's resident memory.
// Prints one JSON object as its last line. Loopback only.
//
// Options: those of bench_flood (--seconds=S for each flood, default 5; --long-bytes=N,
// --long-seconds=S, --kinds=...), --rounds=N (default 3),
// --forms=plain,json,diagnose,hex,hex_diagnose,hex_json,framed,framed_json (framed: records as
// the client wrote them, --framing=layout),
// --program=PATH (default ../src/listen/tarnwick-listen beside this bench), --baseline=PATH.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "FloodParts.h"

extern char** environ;

namespace {

// How long a client may stay unseen before the program is taken for stuck.
constexpr int kStartTimeoutMs = 30000;
// Before the client's bytes are counted, the program takes it and the connection fills.
constexpr double kSettleSeconds = 0.3;

// CPU time of this thread, in seconds.
double ThreadCpuSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// CPU time of process `pid` (its one thread) so far, in seconds, from the scheduler's count.
double ProcessCpuSeconds(pid_t pid) {
    std::ifstream schedstat("/proc/" + std::to_string(pid) + "/schedstat");
    double nanoseconds = 0;
    schedstat >> nanoseconds;
    return nanoseconds / 1e9;
}

// A flood with the CPU time its reader spent.
struct Measured {
    Flood flood;
    double cpuSeconds = 0;
};

// The program in its own process, standard output to /dev/null, standard error to a pipe from
// which its listening line is read.
class ListenChild {
public:
    ListenChild(const std::string& program, const std::vector<std::string>& options) {
        int errors[2];
        if (::pipe2(errors, O_CLOEXEC) != 0) return;
        m_errors = errors[0];
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        ::posix_spawn_file_actions_adddup2(&actions, errors[1], STDERR_FILENO);
        std::vector<std::string> arguments = {program, "--port", "0", "--accept=all"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        std::vector<char*> argv;
        for (std::string& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        if (::posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
        ::posix_spawn_file_actions_destroy(&actions);
        ::close(errors[1]);
    }

    ~ListenChild() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_drain.joinable()) m_drain.join();
        if (m_errors >= 0) ::close(m_errors);
    }
    ListenChild(const ListenChild&) = delete;
    ListenChild& operator=(const ListenChild&) = delete;

    pid_t Pid() const { return m_pid; }

    // The port of "listening on ADDR:PORT"; 0 when that line does not come.
    std::uint16_t Port() {
        std::string line;
        const Clock::time_point start = Clock::now();
        while (m_pid > 0 && line.find('\n') == std::string::npos &&
               SecondsSince(start) * 1000 < kStartTimeoutMs) {
            pollfd entry{m_errors, POLLIN, 0};
            if (::poll(&entry, 1, 100) <= 0) continue;
            char bytes[256];
            const ssize_t count = ::read(m_errors, bytes, sizeof bytes);
            if (count <= 0) break;
            line.append(bytes, static_cast<std::size_t>(count));
        }
        const std::size_t colon = line.find(':');
        if (line.rfind("listening on ", 0) != 0 || colon == std::string::npos) return 0;
        // What follows on standard error (the notes of --diagnose) is read and dropped, so that
        // a full pipe does not hold the program up.
        m_drain = std::thread([errors = m_errors] {
            char bytes[65536];
            while (::read(errors, bytes, sizeof bytes) > 0) {
            }
        });
        return static_cast<std::uint16_t>(std::strtoul(line.c_str() + colon + 1, nullptr, 10));
    }

private:
    pid_t m_pid = -1;
    int m_errors = -1;
    std::thread m_drain;
};

// One client against the program until `enough` says so; its bytes are those sent meanwhile.
Measured ProgramFlood(ListenChild& child, std::uint16_t port, FloodKind kind,
                      const std::function<bool(const Flood&, double)>& enough) {
    Measured measured;
    Flood& flood = measured.flood;
    FloodClient client(port, kind);
    if (!client.WaitConnected()) return measured;
    client.Go();
    std::this_thread::sleep_for(std::chrono::duration<double>(kSettleSeconds));
    flood.residentBeforeKb = ResidentKb(child.Pid());
    flood.residentMaxKb = flood.residentBeforeKb;
    const std::uint64_t sent = client.Sent();
    const double cpu = ProcessCpuSeconds(child.Pid());
    const Clock::time_point start = Clock::now();
    while (!enough(flood, SecondsSince(start))) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        flood.bytes = client.Sent() - sent;
        flood.residentMaxKb = std::max(flood.residentMaxKb, ResidentKb(child.Pid()));
    }
    flood.seconds = SecondsSince(start);
    flood.bytes = client.Sent() - sent;
    measured.cpuSeconds = ProcessCpuSeconds(child.Pid()) - cpu;
    flood.residentAfterKb = ResidentKb(child.Pid());
    return measured;
}

Measured MeasuredBareFlood(FloodKind kind, double seconds) {
    const double cpu = ThreadCpuSeconds();
    Measured measured{BareFlood(kind, seconds), 0};
    measured.cpuSeconds = ThreadCpuSeconds() - cpu;
    return measured;
}

// A way of running the program: its name in the figures and its options; whether an earlier
// build knows those options too.
struct Form {
    const char* name;
    std::vector<std::string> options;
    bool earlierBuildsKnowIt;
};

const Form kForms[] = {
    {"plain", {}, true},
    {"json", {"--json"}, true},
    {"diagnose", {"--diagnose"}, false},
    {"hex", {"--hex"}, false},
    {"hex_diagnose", {"--hex", "--diagnose"}, false},
    {"hex_json", {"--json", "--hex", "--diagnose"}, false},
    {"framed", {"--framing=layout"}, false},
    {"framed_json", {"--json", "--framing=layout"}, false},
};

// The rounds of one kind and form, added up.
struct Rounds {
    FloodKind kind;
    const char* form;
    Measured bare;
    Measured program;
    std::vector<double> ratios;
    Measured baseline;
    std::vector<double> baselineRatios;

    static void Add(const Measured& round, Measured& sum) {
        sum.flood.seconds += round.flood.seconds;
        sum.flood.bytes += round.flood.bytes;
        sum.flood.reads += round.flood.reads;
        sum.cpuSeconds += round.cpuSeconds;
    }
    void AddRound(const Measured& bareRound, const Measured& programRound) {
        Add(bareRound, bare);
        Add(programRound, program);
        ratios.push_back(programRound.flood.BytesPerSecond() / bareRound.flood.BytesPerSecond());
    }
    void AddBaselineRound(const Measured& programRound, const Measured& baselineRound) {
        Add(baselineRound, baseline);
        baselineRatios.push_back(programRound.flood.BytesPerSecond() /
                                 baselineRound.flood.BytesPerSecond());
    }
    static double Median(std::vector<double> sorted) {
        std::sort(sorted.begin(), sorted.end());
        return sorted.empty() ? 0 : sorted[sorted.size() / 2];
    }
    double MedianRatio() const { return Median(ratios); }
};

double NanosecondsPerByte(const Measured& measured) {
    return measured.flood.bytes
               ? measured.cpuSeconds * 1e9 / static_cast<double>(measured.flood.bytes)
               : 0;
}

std::string Json(const Flood& flood) {
    return "{" + FloodFiguresJson(flood) + "}";
}

}  // namespace

// A long flood of one kind by one program, against the bare reader of the rounds of that kind.
struct LongFlood {
    std::string name;
    Flood flood;
    double bareBytesPerSecond;
};

int main(int argc, char** argv) {
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    std::string program =
        (self.parent_path().parent_path() / "src/listen/tarnwick-listen").string();
    std::string baseline;
    std::vector<const Form*> forms;
    for (const Form& form : kForms) forms.push_back(&form);
    int roundCount = 3;
    const FloodOptions options = ParseFloodOptions(argc, argv, [&](const std::string& argument) {
        if (const char* v = OptionValue(argument, "--program=")) program = v;
        if (const char* v = OptionValue(argument, "--baseline=")) baseline = v;
        if (const char* v = OptionValue(argument, "--rounds="))
            roundCount = std::max(1, std::atoi(v));
        if (const char* v = OptionValue(argument, "--forms=")) {
            std::string list = std::string(",") + v + ",";
            forms.clear();
            for (const Form& form : kForms)
                if (list.find(std::string(",") + form.name + ",") != std::string::npos)
                    forms.push_back(&form);
        }
    });

    std::vector<Rounds> results;
    std::vector<LongFlood> longFloods;
    for (const Form* form : forms) {
        ListenChild child(program, form->options);
        std::unique_ptr<ListenChild> earlier;
        if (!baseline.empty() && form->earlierBuildsKnowIt)
            earlier = std::make_unique<ListenChild>(baseline, form->options);
        const std::uint16_t port = child.Port();
        const std::uint16_t earlierPort = earlier ? earlier->Port() : 0;
        if (port == 0 || (earlier && earlierPort == 0)) {
            std::fprintf(stderr, "bench_listen: %s did not start listening\n",
                         port == 0 ? program.c_str() : baseline.c_str());
            return 1;
        }
        const auto forSeconds = [&](const Flood&, double elapsed) {
            return elapsed >= options.seconds;
        };
        const auto forLongBytes = [&](const Flood& flood, double elapsed) {
            return flood.bytes >= options.longBytes || elapsed >= options.longSeconds;
        };
        for (const FloodKind kind : options.kinds) {
            Rounds rounds{kind, form->name, {}, {}, {}, {}, {}};
            for (int round = 0; round < roundCount; ++round) {
                const Measured bare = MeasuredBareFlood(kind, options.seconds);
                const Measured measured = ProgramFlood(child, port, kind, forSeconds);
                rounds.AddRound(bare, measured);
                if (earlier)
                    rounds.AddBaselineRound(measured,
                                            ProgramFlood(*earlier, earlierPort, kind, forSeconds));
            }
            results.push_back(rounds);
        }
        if (options.longBytes == 0) continue;
        for (const FloodKind kind : options.kinds) {
            double bareRate = 0;
            for (const Rounds& rounds : results)
                if (rounds.kind == kind && rounds.form == form->name)
                    bareRate = rounds.bare.flood.BytesPerSecond();
            const std::string name = std::string("long_") + Name(kind) + "_" + form->name;
            longFloods.push_back(
                {name, ProgramFlood(child, port, kind, forLongBytes).flood, bareRate});
            if (earlier)
                longFloods.push_back({name + "_baseline",
                                      ProgramFlood(*earlier, earlierPort, kind, forLongBytes).flood,
                                      bareRate});
        }
    }

    std::string json = BenchJsonStart("listen") + ", \"rounds\": " + std::to_string(roundCount);
    for (const Rounds& result : results) {
        char figures[512];
        std::snprintf(figures, sizeof figures,
                      ", \"program_to_bare_bytes\": %.3f, \"program_to_bare_bytes_median\": %.3f, "
                      "\"cpu_ns_per_byte\": {\"bare\": %.4f, \"program\": %.4f}",
                      result.program.flood.BytesPerSecond() / result.bare.flood.BytesPerSecond(),
                      result.MedianRatio(), NanosecondsPerByte(result.bare),
                      NanosecondsPerByte(result.program));
        json += ", \"" + std::string(Name(result.kind)) + "_" + result.form +
                "\": {\"bare\": " + Json(result.bare.flood) +
                ", \"program\": " + Json(result.program.flood) + figures;
        if (!result.baselineRatios.empty()) {
            std::snprintf(
                figures, sizeof figures,
                ", \"program_to_baseline_bytes\": %.3f, "
                "\"program_to_baseline_bytes_median\": %.3f, "
                "\"baseline_cpu_ns_per_byte\": %.4f",
                result.program.flood.BytesPerSecond() / result.baseline.flood.BytesPerSecond(),
                Rounds::Median(result.baselineRatios), NanosecondsPerByte(result.baseline));
            json += ", \"baseline\": " + Json(result.baseline.flood) + figures;
        }
        json += "}";
    }
    for (const LongFlood& flood : longFloods) {
        char ratio[64];
        std::snprintf(ratio, sizeof ratio, "%.3f",
                      flood.bareBytesPerSecond > 0
                          ? flood.flood.BytesPerSecond() / flood.bareBytesPerSecond
                          : 0);
        json += ", \"" + flood.name + "\": " + Json(flood.flood) + ", \"" + flood.name +
                "_to_bare_bytes\": " + ratio + ", \"" + flood.name + "_rss_growth_kb\": " +
                std::to_string(flood.flood.residentAfterKb - flood.flood.residentBeforeKb);
    }
    json += "}";
    std::printf("%s\n", json.c_str());
    return 0;
}
