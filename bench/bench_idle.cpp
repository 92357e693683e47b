// CPU use of the server while nothing arrives, in the state most likely to make it spin: a
// listening socket, a half-closed client in the slot, a displaced connection holding unread
// bytes, and an out-of-band byte received. Runs the event loop for 3 s and prints one JSON
// object. Loopback only.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>

#include "net/ServerSocket.h"
#include "platform/sockets/SocketDispatch.h"
#include "platform/windows/User.h"
#include "support/ProcessProbes.h"

namespace {

// Sets up two loopback clients against a server in the same process and measures what its event
// loop then costs. Setup and server share one thread, so the server handles events only while
// PumpUntil or the final loop runs, and each setup step waits for its visible effect before the
// next. Dispatcher counts and process CPU time are sampled on both sides of the idle period, and
// the differences are printed with the totals from setup.
constexpr int kIdleMilliseconds = 3000;

// Dismisses every box at once.
class DismissingUser final : public User {
public:
    void ShowMessageBox(const MessageBoxRequest&) override { ++boxes; }
    int boxes = 0;
};

class CountingView final : public ReceivedView {
public:
    void AnnounceConnectionRequest() override {
        ShowAppMessageBox(u"Client Request Connection"_qs);
    }
    void ShowReceived(const unsigned char*, int) override { ++reads; }
    int reads = 0;
};

// The condition is tested before the deadline, so one that already holds succeeds without handling
// events. processEvents returns once nothing is pending instead of sleeping, so this loop uses CPU
// while it waits and must stay out of the measured period.
bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 10000) {
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// The blocking connect can finish before the server accepts, because the kernel completes the
// handshake for a listening socket. That lets one thread play both sides.
int Connect(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(port);
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&server), sizeof server) != 0) return -1;
    return fd;
}

double Seconds(const timeval& time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

double CpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
}

int Fail(const char* what) {
    std::fprintf(stderr, "bench_idle: %s\n", what);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    // The platform plugin is chosen when QApplication is constructed, so the default must be set
    // first. A non-empty value from the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    DismissingUser user;
    SetCurrentUser(&user);
    CountingView view;
    CServerSocket server;
    if (server.StartServer(&view, 0, "127.0.0.1") != StartOutcome::Listening) {
        return Fail("the server did not start");
    }
    const std::uint16_t port = LocalPortOf(server.Descriptor());
    // Reads the descriptor afresh on each call, since the second client changes which connection
    // is in the slot.
    const auto slot = [&server] { return server.m_clientSocket.Descriptor(); };

    const int displaced = Connect(port);
    // The accepted socket's peer port equals the client's own local port, which shows whose
    // connection the slot holds.
    if (displaced < 0 || !PumpUntil([&] { return PeerPortOf(slot()) == LocalPortOf(displaced); })) {
        return Fail("the first client was not accepted");
    }
    const int inSlot = Connect(port);
    if (inSlot < 0 || !PumpUntil([&] { return PeerPortOf(slot()) == LocalPortOf(inSlot); })) {
        return Fail("the second client was not accepted");
    }
    const std::vector<unsigned char> unread(4096, 0x41);
    ::send(displaced, unread.data(), unread.size(), 0);
    const unsigned char urgent = '!';
    ::send(inSlot, &urgent, 1, MSG_OOB);
    // The record a:b, the first text in its 40-byte field.
    std::vector<unsigned char> record(44, 0);
    record[0] = 'a';
    record[40] = 'b';
    ::send(inSlot, record.data(), record.size(), 0);
    ::shutdown(inSlot, SHUT_WR);
    const SocketDispatch::Counts& counted = SocketDispatch::ForThisThread().Counted();
    // The counts accumulate, so reads must be exactly 1: a second read seen before this check
    // would make the wait time out.
    if (!PumpUntil(
            [&] { return view.reads == 1 && counted.closes > 0 && counted.outOfBand > 0; })) {
        return Fail("the connections did not reach the idle state");
    }
    // The condition never holds, so this runs the full 200 ms and lets leftover setup work finish
    // before sampling.
    PumpUntil([] { return false; }, 200);

    // A copy, because counted is a reference to the live counts and would make every difference
    // zero.
    const SocketDispatch::Counts before = counted;
    const double cpuBefore = CpuSeconds();
    QElapsedTimer wall;
    wall.start();
    // Unlike PumpUntil, exec sleeps between events, so CPU time here comes from real wakeups.
    QEventLoop loop;
    QTimer::singleShot(kIdleMilliseconds, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
    const double wallSeconds = static_cast<double>(wall.nsecsElapsed()) / 1e9;
    const double cpuSeconds = CpuSeconds() - cpuBefore;

    // With 0.03 s of CPU over 3 s of wall time, the percentage is 1.000.
    std::printf(
        "{\"bench\": \"idle\", \"wall_seconds\": %.3f, \"cpu_seconds\": %.4f, "
        "\"cpu_percent_of_one_core\": %.3f, \"notifier_wakeups\": %llu, \"handler_calls\": %llu, "
        "\"setup_handler_calls\": %llu, \"boxes\": %d, \"reads_shown\": %d}\n",
        wallSeconds, cpuSeconds, 100.0 * cpuSeconds / wallSeconds,
        static_cast<unsigned long long>(counted.activations - before.activations),
        static_cast<unsigned long long>(counted.HandlerCalls() - before.HandlerCalls()),
        static_cast<unsigned long long>(before.HandlerCalls()), user.boxes, view.reads);
    SetCurrentUser(nullptr);
    ::close(displaced);
    ::close(inSlot);
    return 0;
}
