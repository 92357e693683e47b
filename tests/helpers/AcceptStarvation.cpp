// Runs the main window (offscreen) with a server on 127.0.0.1 and a scripted user who dismisses
// every box at once, serves a first client, then uses up every descriptor the process may have
// and lets a second client connect, so that its connection request cannot be accepted. Prints, one
// line each:
//   listening <port>
//   starved <ms> boxes=<n> wakeups=<n> handlers=<n> cpu_ms=<n> slot=<empty|held>
// then, once a descriptor is free again:
//   freed
//   accepted boxes=<n> shown=<text as UTF-8>
// or, with the argument "stop", once the user has pressed Stop:
//   stopped <ms> boxes=<n> wakeups=<n>
// and ends with 0, or prints "error <what>" and ends with 1.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QEventLoop>
#include <QString>
#include <QTimer>
#include <cerrno>
#include <cstdio>
#include <vector>

#include "platform/sockets/SocketDispatch.h"
#include "support/HelperWindow.h"
#include "support/LoopbackClient.h"
#include "support/ReferenceDisplayText.h"
#include "ui/Resource.h"
#include "ui/TarnwickDlg.h"

namespace {

constexpr int kStarvedMs = 3000;
constexpr int kStoppedMs = 2500;
constexpr int kFreed = 8;

long CpuMilliseconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000L +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000L;
}

// Runs the event loop for `ms`, sleeping while nothing happens.
void IdleFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Uses up every descriptor: lowers the limit close to what is open and fills the rest.
std::vector<int> UseUpDescriptors() {
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = static_cast<rlim_t>(OpenDescriptorCount() + 16);
    setrlimit(RLIMIT_NOFILE, &limit);
    std::vector<int> fillers;
    for (;;) {
        const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (fd < 0) break;
        fillers.push_back(fd);
    }
    return fillers;
}

}  // namespace

int main(int argc, char** argv) {
    const bool stop = argc > 1 && QString::fromLocal8Bit(argv[1]) == QStringLiteral("stop");
    return RunWindowOnFreePort(argc, argv, [stop](MainWindowSession& session, std::uint16_t port) {
        std::printf("listening %u\n", port);
        std::fflush(stdout);

        // Stop, Start and a first client, while descriptors are still free. Besides being the
        // usual course, this lets the undefined-behaviour checker of sanitizer builds meet the
        // program's types while it can: it needs descriptors of its own to look at an object of
        // a type it has not met yet, and would take it for a broken one without them.
        session.Click(IDC_STOP_SERVER);
        session.SetPortText(QString::number(port).toStdU16String());
        session.Click(IDC_START_SERVER);
        if (!session.IsListening()) {
            return HelperFailure("restart");
        }
        {
            const std::size_t boxes = session.user.shown.size();
            LoopbackClient first(port);
            first.Send(RecordBytes(u"first", u"client"));
            if (!RunEventsUntil([&] {
                    return session.user.shown.size() > boxes &&
                           session.dlg().m_strReceived->toStdU16String() == u"first:client";
                })) {
                return HelperFailure("first client");
            }
            // What the record set going (painting, the box's frame timer) runs its course.
            IdleFor(300);
        }
        // The first client has left, and its connection is released: that descriptor is free
        // before the rest are used up.
        if (!RunEventsUntil(
                [&] { return session.dlg().m_serverSocket.m_clientSocket.Descriptor() == -1; })) {
            return HelperFailure("first client released");
        }

        const int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        std::vector<int> fillers = UseUpDescriptors();
        if (fillers.empty() || open("/dev/null", O_RDONLY) >= 0 || errno != EMFILE) {
            return HelperFailure("descriptors");
        }
        sockaddr_in server{};
        server.sin_family = AF_INET;
        server.sin_port = htons(port);
        server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(client, reinterpret_cast<const sockaddr*>(&server), sizeof server) != 0) {
            return HelperFailure("connect");
        }

        const SocketDispatch::Counts before = SocketDispatch::ForThisThread().Counted();
        const std::size_t boxesBefore = session.user.shown.size();
        const long cpuBefore = CpuMilliseconds();
        IdleFor(kStarvedMs);
        const long cpu = CpuMilliseconds() - cpuBefore;
        const SocketDispatch::Counts& after = SocketDispatch::ForThisThread().Counted();
        const bool slotEmpty = session.dlg().m_serverSocket.m_clientSocket.Descriptor() == -1;
        std::printf("starved %d boxes=%zu wakeups=%llu handlers=%llu cpu_ms=%ld slot=%s\n",
                    kStarvedMs, session.user.shown.size() - boxesBefore,
                    static_cast<unsigned long long>(after.activations - before.activations),
                    static_cast<unsigned long long>(after.HandlerCalls() - before.HandlerCalls()),
                    cpu, slotEmpty ? "empty" : "held");
        std::fflush(stdout);

        if (stop) {
            // Stop while the request waits for its next announcement: it never comes.
            const SocketDispatch::Counts atStop = SocketDispatch::ForThisThread().Counted();
            const std::size_t boxesAtStop = session.user.shown.size();
            session.Click(IDC_STOP_SERVER);
            IdleFor(kStoppedMs);
            const SocketDispatch::Counts& later = SocketDispatch::ForThisThread().Counted();
            std::printf("stopped %d boxes=%zu wakeups=%llu\n", kStoppedMs,
                        session.user.shown.size() - boxesAtStop,
                        static_cast<unsigned long long>(later.activations - atStop.activations));
            std::fflush(stdout);
            for (const int fd : fillers) close(fd);
            close(client);
            return 0;
        }

        // Descriptors come free: the waiting request is taken in at its next announcement.
        for (int i = 0; i < kFreed && !fillers.empty(); ++i) {
            close(fillers.back());
            fillers.pop_back();
        }
        std::printf("freed\n");
        std::fflush(stdout);
        const std::size_t boxesFreed = session.user.shown.size();
        if (!RunEventsUntil(
                [&] { return session.dlg().m_serverSocket.m_clientSocket.Descriptor() != -1; },
                10000)) {
            return HelperFailure("accept");
        }
        const std::vector<unsigned char> record = RecordBytes(u"after", u"starving");
        send(client, record.data(), record.size(), MSG_NOSIGNAL);
        RunEventsUntil(
            [&] { return session.dlg().m_strReceived->toStdU16String() == u"after:starving"; },
            10000);
        std::printf("accepted boxes=%zu shown=%s\n", session.user.shown.size() - boxesFreed,
                    QString::fromStdU16String(session.dlg().m_strReceived->toStdU16String())
                        .toUtf8()
                        .constData());
        std::fflush(stdout);
        for (const int fd : fillers) close(fd);
        close(client);
        return 0;
    });
}
