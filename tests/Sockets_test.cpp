// The socket layer on its own: Create/bind, Accept, Receive, listen and shutdown, and when each
// network event reaches its object. Real sockets on 127.0.0.1.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/sockets/Socket.h"
#include "platform/sockets/SocketDispatch.h"
#include "support/LoopbackClient.h"
#include "support/ProcessProbes.h"
#include "support/ScriptedUser.h"

namespace {

// The values index CountingSocket::counts, and kEventCount gives its size. They are not the bit
// masks, such as kReadEvent, that sockets are created with.
enum Event { kReceive, kSend, kOutOfBand, kAccept, kClose, kEventCount };

// A socket that records every notification with its error code; optionally reads on data.
class CountingSocket : public Socket {
public:
    std::array<int, kEventCount> counts{};
    std::vector<int> receiveErrors;
    std::vector<int> closeErrors;
    // While false, data stays unread after its notification, so a test decides when the read
    // happens.
    bool readOnReceive = false;
    std::string received;
    // Runs inside the notification, after its count has gone up, so a handler at the first event
    // sees a count of 1.
    std::function<void(Event)> onEvent;

    void OnReceive(int error) override {
        // The order matters to onEvent: by the time Note calls it, the error is recorded and any
        // read has been done.
        receiveErrors.push_back(error);
        if (readOnReceive) {
            char buffer[4096];
            // One read of at most 4096 bytes for each notification; what is left over is expected
            // to bring another.
            const ssize_t n = Receive(buffer, sizeof buffer);
            // End of stream (0) and failure (-1) add nothing to the text.
            if (n > 0) received.append(buffer, static_cast<std::size_t>(n));
        }
        Note(kReceive);
    }
    void OnSend(int) override { Note(kSend); }
    void OnOutOfBandData(int) override { Note(kOutOfBand); }
    void OnAccept(int) override { Note(kAccept); }
    void OnClose(int error) override {
        closeErrors.push_back(error);
        Note(kClose);
    }

private:
    void Note(Event event) {
        ++counts[event];
        if (onEvent) onEvent(event);
    }
};

int OpenDescriptors() {
    // The count includes the descriptor that this listing itself holds open. That adds one to each
    // result alike, so only the difference between two calls has a meaning.
    const std::filesystem::directory_iterator entries("/proc/self/fd");
    return static_cast<int>(std::distance(begin(entries), end(entries)));
}

sockaddr_in LocalAddressOf(int s) {
    sockaddr_in local{};
    socklen_t length = sizeof local;
    // If the call fails the structure stays zero, so the caller gets address 0 and port 0 beside
    // the recorded failure.
    EXPECT_EQ(::getsockname(s, reinterpret_cast<sockaddr*>(&local), &length), 0);
    return local;
}

std::uint16_t PortOf(int s) {
    // Also works for an IPv6 socket: the kernel cuts the address to the given length, and the port
    // lies at the same offset in sockaddr_in and sockaddr_in6.
    return ntohs(LocalAddressOf(s).sin_port);
}

int SocketOption(int s, int option) {
    // Stays 0 if the option cannot be read, so a failed call looks like an option that is off.
    int value = 0;
    socklen_t length = sizeof value;
    ::getsockopt(s, SOL_SOCKET, option, &value, &length);
    return value;
}

// A port that was free a moment ago.
const SocketDispatch::Counts& Counted() {
    // The counters belong to the calling thread's dispatcher. Tests copy a value before letting
    // events run and compare it afterwards; an unchanged `activations` shows that the loop was not
    // woken for a socket, even without a handler call.
    return SocketDispatch::ForThisThread().Counted();
}

class SocketLayerTest : public ::testing::Test {
protected:
    // Runs before each test, though the layer needs starting only once: a repeated start succeeds
    // and keeps what is there.
    void SetUp() override { ASSERT_TRUE(StartSockets()); }

    // `listener` listening on 127.0.0.1 and a free port, asking for `events`.
    std::uint16_t Listen(Socket& listener, long events = kAllEvents) {
        // Port 0 lets the system choose a free one, which is read back below. Connections accepted
        // from this listener inherit `events`.
        EXPECT_TRUE(listener.Create(0, "127.0.0.1", events));
        EXPECT_TRUE(listener.Listen(5));
        return PortOf(listener.Descriptor());
    }

    // Connects a client to `listener` and accepts it into `target` once it is announced.
    std::unique_ptr<LoopbackClient> Connect(CountingSocket& listener, std::uint16_t port,
                                            Socket& target) {
        auto client = std::make_unique<LoopbackClient>(port);
        EXPECT_TRUE(client->Connected());
        // Taken before the event loop runs, so the announcement cannot be missed. Comparing with
        // the earlier count lets one listener serve several connections in turn.
        const int announced = listener.counts[kAccept];
        EXPECT_TRUE(RunEventsUntil([&] { return listener.counts[kAccept] > announced; }));
        EXPECT_TRUE(listener.Accept(target));
        // The ports must match, or `target` holds some other client's connection from the queue.
        EXPECT_EQ(PeerPortOf(target.Descriptor()), client->LocalPort());
        return client;
    }
};

struct BindCase {
    const char* address;
    bool succeeds;
    std::uint32_t boundAddress;  // host byte order, when it succeeds
    int error;                   // when it fails
};

TEST_F(SocketLayerTest, CreateBindsTheAddressTextOrFailsWithoutLeavingASocket) {
    const BindCase cases[] = {
        {"127.0.0.1", true, 0x7F000001, 0},
        {"", true, INADDR_ANY, 0},
        {"0.0.0.0", true, INADDR_ANY, 0},
        {"127.1", false, 0, EINVAL},  // the C library's shorter and octal forms are refused
        {"0x7f.0.0.02", false, 0, EINVAL},
        {"255.255.255.255", false, 0, EINVAL},
        {"localhost", false, 0, EINVAL},
        {"127.0.0.256", false, 0, EINVAL},
        {"\uFF11\uFF12\uFF17.0.0.1", false, 0, EINVAL},  // full-width digits, in UTF-8
        {"192.0.2.1", false, 0, EADDRNOTAVAIL},          // not an address of this host
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const BindCase& c = cases[i];
        SCOPED_TRACE(i);
        // Taken before the socket exists and compared at the end of the round, so a descriptor
        // left open by either a failed Create or Close shows up.
        const int descriptorsBefore = OpenDescriptors();
        Socket socket;
        const bool created = socket.Create(0, c.address);
        if (c.succeeds) {
            ASSERT_TRUE(created);
            const sockaddr_in local = LocalAddressOf(socket.Descriptor());
            EXPECT_EQ(ntohl(local.sin_addr.s_addr), c.boundAddress);
            // The cases ask for port 0, so a port other than 0 shows that the bind took place.
            EXPECT_NE(local.sin_port, 0);
            EXPECT_TRUE(::fcntl(static_cast<int>(socket.Descriptor()), F_GETFL) & O_NONBLOCK);
            EXPECT_EQ(SocketOption(socket.Descriptor(), SO_REUSEADDR), 1);
            // With SO_REUSEPORT, a second socket of the same user could listen on the port as
            // well, instead of being refused.
            EXPECT_EQ(SocketOption(socket.Descriptor(), SO_REUSEPORT), 0);
            socket.Close();
            EXPECT_EQ(socket.Descriptor(), -1);
        } else {
            EXPECT_FALSE(created);
            // Create has closed its socket by now, and must still leave the error of the step that
            // failed in errno.
            EXPECT_EQ(errno, c.error);
            EXPECT_EQ(socket.Descriptor(), -1);
        }
        EXPECT_EQ(OpenDescriptors(), descriptorsBefore);
    }
}

// IPv6 text makes an IPv6 socket that takes IPv6 alone, so that :: and 0.0.0.0 on one port are
// two sockets, each for its own family; an IPv4 address written as IPv6 names no IPv6 interface.
TEST_F(SocketLayerTest, CreateBindsIPv6TextToASocketThatTakesIPv6Alone) {
    if (!HasIPv6Loopback()) GTEST_SKIP() << "this host has no IPv6 loopback address";
    const struct {
        const char* address;
        // The pointer doubles as the outcome: when set, it is the address that getsockname has to
        // report.
        const in6_addr* bound;  // nullptr: the bind fails with EINVAL
    } cases[] = {
        {"::1", &in6addr_loopback},    {"::", &in6addr_any}, {"0:0:0:0:0:0:0:1", &in6addr_loopback},
        {"::ffff:127.0.0.1", nullptr}, {"::1%lo", nullptr},  {"[::1]", nullptr},
    };
    // The long spelling of the loopback address must bind like ::1, while a scope suffix or
    // brackets make the text invalid.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        const int descriptorsBefore = OpenDescriptors();
        Socket socket;
        const bool created = socket.Create(0, c.address);
        if (!c.bound) {
            EXPECT_FALSE(created);
            EXPECT_EQ(errno, EINVAL);
            EXPECT_EQ(OpenDescriptors(), descriptorsBefore);
            continue;
        }
        ASSERT_TRUE(created);
        sockaddr_in6 local{};
        socklen_t length = sizeof local;
        ASSERT_EQ(::getsockname(socket.Descriptor(), reinterpret_cast<sockaddr*>(&local), &length),
                  0);
        EXPECT_EQ(local.sin6_family, AF_INET6);
        EXPECT_TRUE(IN6_ARE_ADDR_EQUAL(&local.sin6_addr, c.bound));
        int v6Only = 0;
        // getsockname has stored the size of the address in `length`, so it has to be set again
        // for the option.
        length = sizeof v6Only;
        ASSERT_EQ(::getsockopt(socket.Descriptor(), IPPROTO_IPV6, IPV6_V6ONLY, &v6Only, &length),
                  0);
        EXPECT_EQ(v6Only, 1);
        EXPECT_EQ(SocketOption(socket.Descriptor(), SO_REUSEADDR), 1);
        // The same port is still free for IPv4.
        Socket ipv4;
        EXPECT_TRUE(ipv4.Create(PortOf(socket.Descriptor()), "0.0.0.0"));
    }
}

// A client on ::1 is accepted with its IPv6 address.
TEST_F(SocketLayerTest, AcceptGivesTheAddressOfAnIPv6Client) {
    if (!HasIPv6Loopback()) GTEST_SKIP() << "this host has no IPv6 loopback address";
    CountingSocket listener;
    ASSERT_TRUE(listener.Create(0, "::1"));
    ASSERT_TRUE(listener.Listen(5));
    LoopbackClient client(PortOf(listener.Descriptor()), "::1");
    ASSERT_TRUE(client.Connected());
    ASSERT_TRUE(RunEventsUntil([&] { return listener.counts[kAccept] == 1; }));
    Socket target;
    // Large enough for either family; which one it holds is known only from ss_family, so that is
    // checked before the cast.
    sockaddr_storage peer{};
    ASSERT_TRUE(listener.Accept(target, &peer));
    ASSERT_EQ(peer.ss_family, AF_INET6);
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(peer);
    EXPECT_TRUE(IN6_ARE_ADDR_EQUAL(&v6.sin6_addr, &in6addr_loopback));
    EXPECT_EQ(ntohs(v6.sin6_port), client.LocalPort());
}

TEST_F(SocketLayerTest, CreateReadsTheTextOnlyUpToItsFirstNul) {
    Socket socket;
    // The explicit length keeps the NUL inside the string: 9 characters of address, the NUL and 4
    // of "junk" make 14.
    ASSERT_TRUE(socket.Create(0, std::string("127.0.0.1\0junk", 14)));
    EXPECT_EQ(ntohl(LocalAddressOf(socket.Descriptor()).sin_addr.s_addr), 0x7F000001u);
}

TEST_F(SocketLayerTest, CreateUsesTheLow16BitsOfThePort) {
    const std::uint16_t port = ReservedLoopbackPort();
    Socket socket;
    // For port 40000 this asks for 236608, whose low 16 bits are 40000 again.
    ASSERT_TRUE(socket.Create(3 * 65536u + port, "127.0.0.1"));
    EXPECT_EQ(PortOf(socket.Descriptor()), port);
}

TEST_F(SocketLayerTest, CreateFailsOnAPortInUseAndClosesItsSocket) {
    CountingSocket listener;
    // The first socket has to be listening: on Linux, two sockets with SO_REUSEADDR may share a
    // port as long as neither listens.
    const std::uint16_t port = Listen(listener);
    const int descriptorsBefore = OpenDescriptors();
    Socket second;
    EXPECT_FALSE(second.Create(port, "127.0.0.1"));
    EXPECT_EQ(errno, EADDRINUSE);
    EXPECT_EQ(second.Descriptor(), -1);
    EXPECT_EQ(OpenDescriptors(), descriptorsBefore);
}

TEST_F(SocketLayerTest, CreateRebindsAPortWhoseLastConnectionIsInTimeWait) {
    std::uint16_t port = 0;
    {
        // The block destroys listener, connection and client before the port is bound again, so
        // that the closed connection alone can stand in the way.
        CountingSocket listener;
        port = Listen(listener);
        CountingSocket connection;
        auto client = Connect(listener, port, connection);
        connection.Close();  // the server's side closes first and keeps the port in TIME_WAIT
        // Waits until the client has seen the end, so the server's side is sure to have closed
        // first.
        ASSERT_EQ(client->WaitForPeerChange(), LoopbackClient::Peer::EndOfStream);
    }
    CountingSocket again;
    // Without SO_REUSEADDR this bind would fail with EADDRINUSE for as long as the old connection
    // stays in TIME_WAIT.
    EXPECT_TRUE(again.Create(port, "127.0.0.1"));
    EXPECT_TRUE(again.Listen(5));
}

TEST_F(SocketLayerTest, OperationsOnNoSocketFailWithABadDescriptor) {
    Socket empty;
    Socket target;
    char buffer[8];
    // Each entry gives true when its call reports failure, which hides that Receive signals it by
    // -1 and the others by false.
    const std::vector<std::function<bool()>> calls = {
        [&] { return !empty.Listen(5); },
        [&] { return !empty.ShutDown(SHUT_RDWR); },
        [&] { return empty.Receive(buffer, sizeof buffer) == -1; },
        [&] { return !empty.Accept(target); },
        [&] { return !empty.SelectEvents(kReadEvent); },
    };
    for (std::size_t i = 0; i < calls.size(); ++i) {
        SCOPED_TRACE(i);
        // Cleared so that EBADF from the call before cannot pass for this one's.
        errno = 0;
        EXPECT_TRUE(calls[i]());
        EXPECT_EQ(errno, EBADF);
    }
    EXPECT_EQ(target.Descriptor(), -1);
}

TEST_F(SocketLayerTest, BoundSocketIsQuietUntilItListens) {
    CountingSocket listener;
    ASSERT_TRUE(listener.Create(0, "127.0.0.1"));
    // Linux reports a hang-up on a TCP socket that is bound but neither listening nor connected.
    // Watching it from Create on would wake the loop again and again, which this count would show.
    const auto activations = Counted().activations;
    RunEventsFor(300);
    EXPECT_EQ(Counted().activations, activations);

    ASSERT_TRUE(listener.Listen(5));
    LoopbackClient client(PortOf(listener.Descriptor()));
    EXPECT_TRUE(RunEventsUntil([&] { return listener.counts[kAccept] == 1; }));
}

TEST_F(SocketLayerTest, ConnectionRequestsAreAnnouncedOnceUntilAccept) {
    CountingSocket listener;
    const std::uint16_t port = Listen(listener);
    Socket target;
    // Nobody has connected yet: a non-blocking accept fails at once, and the target stays without
    // a socket.
    EXPECT_FALSE(listener.Accept(target));
    EXPECT_EQ(errno, EWOULDBLOCK);
    EXPECT_EQ(target.Descriptor(), -1);

    LoopbackClient first(port);
    LoopbackClient second(port);
    // Both requests are waiting when the loop first runs, yet they bring one announcement between
    // them.
    ASSERT_TRUE(RunEventsUntil([&] { return listener.counts[kAccept] == 1; }));
    const auto activations = Counted().activations;
    RunEventsFor(300);
    EXPECT_EQ(listener.counts[kAccept], 1);
    // The second request keeps the listener readable all this time, so the dispatcher must have
    // stopped watching for it rather than waking and ignoring it.
    EXPECT_EQ(Counted().activations, activations);

    // Accept is what allows the next announcement. As the second request is still in the queue, it
    // follows without a new client.
    ASSERT_TRUE(listener.Accept(target));
    EXPECT_EQ(PeerPortOf(target.Descriptor()), first.LocalPort());
    EXPECT_TRUE(RunEventsUntil([&] { return listener.counts[kAccept] == 2; }));
}

TEST_F(SocketLayerTest, AcceptedConnectionIsNonBlockingAndNotInherited) {
    CountingSocket listener;
    const std::uint16_t port = Listen(listener);
    CountingSocket connection;
    auto client = Connect(listener, port, connection);
    const int fd = static_cast<int>(connection.Descriptor());
    // On Linux an accepted socket does not take O_NONBLOCK over from its listener, so it has to be
    // set for each connection.
    EXPECT_TRUE(::fcntl(fd, F_GETFL) & O_NONBLOCK);
    // Close-on-exec is a descriptor flag, read with F_GETFD, not a status flag. Without it, a
    // program started later would keep the connection open.
    EXPECT_TRUE(::fcntl(fd, F_GETFD) & FD_CLOEXEC);
}

TEST_F(SocketLayerTest, AcceptRefusesARequestResetBeforeIt) {
    CountingSocket listener;
    const std::uint16_t port = Listen(listener);
    LoopbackClient client(port);
    ASSERT_TRUE(RunEventsUntil([&] { return listener.counts[kAccept] == 1; }));
    client.Reset();
    // Gives the reset time to arrive before Accept is tried.
    RunEventsFor(100);
    const int descriptorsBefore = OpenDescriptors();
    Socket target;
    EXPECT_FALSE(listener.Accept(target));
    // Either the request is still in the queue and is found reset, or the queue is empty; both
    // must leave nothing open.
    EXPECT_TRUE(errno == ECONNRESET || errno == EWOULDBLOCK) << errno;
    EXPECT_EQ(target.Descriptor(), -1);
    EXPECT_EQ(OpenDescriptors(), descriptorsBefore);

    LoopbackClient next(port);
    // A failed Accept has to switch the announcements on again too, or the listener would stay
    // silent from here on.
    EXPECT_TRUE(RunEventsUntil([&] { return listener.counts[kAccept] == 2; }));
}

// The events asked of the listener, and how often the accepted connection must then be notified of
// each kind.
struct InheritCase {
    long events;
    bool sendData;
    int receives;
    int sends;
    int closes;
};

TEST_F(SocketLayerTest, AcceptedConnectionInheritsTheListenersEvents) {
    const InheritCase cases[] = {
        {kAllEvents, true, 1, 1, 1},
        {kAcceptEvent | kReadEvent, true, 1, 0, 0},
        {kAcceptEvent | kCloseEvent, false, 0, 0, 1},
        {kAcceptEvent | kWriteEvent, true, 0, 1, 0},
    };
    for (const InheritCase& c : cases) {
        SCOPED_TRACE(c.events);
        CountingSocket listener;
        const std::uint16_t port = Listen(listener, c.events);
        CountingSocket connection;
        connection.readOnReceive = true;
        auto client = Connect(listener, port, connection);
        if (c.sendData) {
            ASSERT_TRUE(client->Send("abc", 3));
        }
        client->ShutdownSending();
        // Waits for the expected minimum only; the result is not needed, since the counts are
        // compared below.
        RunEventsUntil([&] {
            return connection.counts[kReceive] >= c.receives &&
                   connection.counts[kSend] >= c.sends && connection.counts[kClose] >= c.closes;
        });
        // Time for notifications that should not come: an event outside the inherited set would
        // raise its count here.
        RunEventsFor(200);
        EXPECT_EQ(connection.counts[kReceive], c.receives);
        EXPECT_EQ(connection.counts[kSend], c.sends);
        EXPECT_EQ(connection.counts[kClose], c.closes);
        EXPECT_EQ(connection.counts[kAccept] + connection.counts[kOutOfBand], 0);
        if (c.receives > 0) {
            EXPECT_EQ(connection.received, "abc");
        }
    }
}

TEST_F(SocketLayerTest, DataIsAnnouncedOnceUntilTheNextRead) {
    CountingSocket listener;
    const std::uint16_t port = Listen(listener);
    CountingSocket connection;
    auto client = Connect(listener, port, connection);
    ASSERT_TRUE(client->Send("abcdef", 6));
    ASSERT_TRUE(RunEventsUntil([&] { return connection.counts[kReceive] == 1; }));
    EXPECT_EQ(connection.receiveErrors[0], 0);
    // Arrives while the first six bytes are unread, so it must not be announced separately.
    ASSERT_TRUE(client->Send("ghi", 3));
    const auto activations = Counted().activations;
    RunEventsFor(300);
    EXPECT_EQ(connection.counts[kReceive], 1);
    EXPECT_EQ(Counted().activations, activations);

    // A read that leaves bytes waiting is followed by another notification.
    char buffer[4];
    // Takes 4 of the 9 bytes and leaves "efghi", which brings the second notification; the read
    // after that gets those 5 and empties the socket.
    ASSERT_EQ(connection.Receive(buffer, 4), 4);
    EXPECT_TRUE(RunEventsUntil([&] { return connection.counts[kReceive] == 2; }));
    char rest[16];
    EXPECT_EQ(connection.Receive(rest, sizeof rest), 5);
    RunEventsFor(200);
    EXPECT_EQ(connection.counts[kReceive], 2);
}

TEST_F(SocketLayerTest, ADataHandlerThatRunsTheEventLoopBeforeItsReadIsNotEnteredAgain) {
    CountingSocket listener;
    const std::uint16_t port = Listen(listener);
    CountingSocket connection;
    auto client = Connect(listener, port, connection);
    // Gets the connection's one write notification out of the way, so that it cannot add to the
    // wake-ups counted inside the handler.
    ASSERT_TRUE(RunEventsUntil([&] { return connection.counts[kSend] == 1; }));
    // -1 means that the handler has not finished its inner loop yet; the wait below ends on any
    // other value.
    int receivesInside = -1;
    std::uint64_t wakeUpsInside = 0;
    connection.onEvent = [&](Event event) {
        // Only the first data notification runs the inner loop; the second one, for the bytes left
        // over, returns here.
        if (event != kReceive || connection.counts[kReceive] != 1) return;
        // As a message box opened by the handler would, with the bytes still waiting.
        const auto activations = Counted().activations;
        RunEventsFor(300);
        receivesInside = connection.counts[kReceive];
        wakeUpsInside = Counted().activations - activations;
        // Reads 2 of the 6 bytes, so 4 are left to be announced.
        char buffer[2];
        EXPECT_EQ(connection.Receive(buffer, 2), 2);
    };
    ASSERT_TRUE(client->Send("abcdef", 6));
    ASSERT_TRUE(RunEventsUntil([&] { return receivesInside >= 0; }));
    EXPECT_EQ(receivesInside, 1);
    // At most the one wake-up that switches the waiting event off; no spinning.
    EXPECT_LE(wakeUpsInside, 1u);
    // The read left bytes waiting, so the next notification follows.
    EXPECT_TRUE(RunEventsUntil([&] { return connection.counts[kReceive] == 2; }));
}

// How the peer ends the connection, and the error that OnClose must then be given.
struct CloseCase {
    bool reset;
    int error;
};

TEST_F(SocketLayerTest, EndOfStreamIsAnnouncedOnceWithItsError) {
    for (const CloseCase c : {CloseCase{false, 0}, CloseCase{true, ECONNRESET}}) {
        SCOPED_TRACE(c.reset);
        CountingSocket listener;
        const std::uint16_t port = Listen(listener);
        CountingSocket connection;
        auto client = Connect(listener, port, connection);
        if (c.reset) {
            // A reset reaches the object as ECONNRESET, while an orderly end of sending gives
            // error 0.
            client->Reset();
        } else {
            client->ShutdownSending();
        }
        ASSERT_TRUE(RunEventsUntil([&] { return connection.counts[kClose] == 1; }));
        const auto activations = Counted().activations;
        // An ended stream stays readable for good, so the loop would keep waking if the dispatcher
        // went on watching after the announcement.
        RunEventsFor(300);
        EXPECT_EQ(connection.counts[kClose], 1);
        EXPECT_EQ(connection.closeErrors[0], c.error);
        EXPECT_EQ(connection.counts[kReceive], 0);
        EXPECT_EQ(connection.counts[kOutOfBand], 0);
        EXPECT_EQ(Counted().activations, activations);
    }
}

TEST_F(SocketLayerTest, UrgentDataIsAnnouncedOnceAndOrdinaryDataStillArrives) {
    CountingSocket listener;
    const std::uint16_t port = Listen(listener);
    CountingSocket connection;
    connection.readOnReceive = true;
    auto client = Connect(listener, port, connection);
    ASSERT_TRUE(client->SendUrgent('!'));
    ASSERT_TRUE(RunEventsUntil([&] { return connection.counts[kOutOfBand] == 1; }));
    ASSERT_TRUE(client->Send("abc", 3));
    // The text must be exactly "abc": the urgent byte before it does not turn up in the ordinary
    // data.
    ASSERT_TRUE(RunEventsUntil([&] { return connection.received == "abc"; }));
    // Urgent data was announced once already, and this second byte must bring neither another
    // notification nor further wake-ups.
    ASSERT_TRUE(client->SendUrgent('?'));
    RunEventsFor(200);
    const auto activations = Counted().activations;
    RunEventsFor(300);
    EXPECT_EQ(connection.counts[kOutOfBand], 1);
    EXPECT_EQ(connection.counts[kClose], 0);
    EXPECT_EQ(Counted().activations, activations);
}

// What the object holds when data arrives for a descriptor that has left it: nothing, or another
// connection with no data.
struct HeldNowCase {
    const char* name;
    bool holdQuietConnection;
    int receives;
};

TEST_F(SocketLayerTest, DataOfAHandleThatLeftTheObjectIsTestedOnTheHandleHeldNow) {
    for (const HeldNowCase c : {HeldNowCase{"empty", false, 1}, HeldNowCase{"quiet", true, 0}}) {
        SCOPED_TRACE(c.name);
        CountingSocket listener;
        const std::uint16_t port = Listen(listener);
        CountingSocket slot;
        slot.readOnReceive = true;
        auto leaving = Connect(listener, port, slot);
        // Disown lets the descriptor go without closing it, so the test has to remember the number
        // and close it at the end.
        const int leftFd = static_cast<int>(slot.Descriptor());
        slot.Disown();
        std::unique_ptr<LoopbackClient> quiet;
        // The same object now holds a second connection, while the first is still open and can
        // receive.
        if (c.holdQuietConnection) quiet = Connect(listener, port, slot);
        // Each accepted connection's one write notification, before the data's is waited for.
        ASSERT_TRUE(
            RunEventsUntil([&] { return slot.counts[kSend] == (c.holdQuietConnection ? 2 : 1); }));

        const auto activations = Counted().activations;
        ASSERT_TRUE(leaving->Send("abc", 3));
        // The leaving descriptor's notification has been delivered, whatever it did.
        ASSERT_TRUE(RunEventsUntil([&] { return Counted().activations > activations; }));
        RunEventsFor(300);
        // The object is tested by what it holds now. With no socket it gets one OnReceive with
        // EBADF; with the quiet connection, which has nothing to read, it gets none.
        EXPECT_EQ(slot.counts[kReceive], c.receives);
        if (c.receives > 0) {
            EXPECT_EQ(slot.receiveErrors[0], EBADF);
        }
        EXPECT_EQ(slot.received, "");
        // The connection that left is still open, with its bytes unread.
        EXPECT_EQ(leaving->PeerState(), LoopbackClient::Peer::Open);
        // Closes the quiet connection if there is one. The descriptor that left no longer belongs
        // to the object and is closed separately.
        slot.Close();
        ::close(leftFd);
    }
}

TEST_F(SocketLayerTest, ClosingASocketDropsItsPendingNotifications) {
    CountingSocket listener;
    const std::uint16_t port = Listen(listener);
    CountingSocket a;
    CountingSocket b;
    auto clientA = Connect(listener, port, a);
    auto clientB = Connect(listener, port, b);
    RunEventsFor(100);  // the one-off write notifications
    // Each handler closes the other socket, so the test does not depend on which of the two is
    // delivered first.
    a.onEvent = [&](Event event) {
        if (event == kReceive) b.Close();
    };
    b.onEvent = [&](Event event) {
        if (event == kReceive) a.Close();
    };
    // Both become readable before the loop runs again: whichever is delivered first closes the
    // other, whose notification must then never run.
    ASSERT_TRUE(clientA->Send("a", 1));
    ASSERT_TRUE(clientB->Send("b", 1));
    ASSERT_TRUE(RunEventsUntil([&] { return a.counts[kReceive] + b.counts[kReceive] >= 1; }));
    RunEventsFor(300);
    // A sum of 2 would mean that a notification already collected was still delivered to a closed
    // socket.
    EXPECT_EQ(a.counts[kReceive] + b.counts[kReceive], 1);
    // Closing one's own side is not announced; OnClose reports the peer's end.
    EXPECT_EQ(a.counts[kClose] + b.counts[kClose], 0);
}

TEST_F(SocketLayerTest, ShutdownEndsReadingButKeepsTheDescriptor) {
    CountingSocket listener;
    const std::uint16_t port = Listen(listener);
    CountingSocket connection;
    auto client = Connect(listener, port, connection);
    ASSERT_TRUE(RunEventsUntil([&] { return connection.counts[kSend] == 1; }));
    // Kept to show that ShutDown ends the traffic but leaves the descriptor in place.
    const int fd = connection.Descriptor();
    EXPECT_TRUE(connection.ShutDown(SHUT_RDWR));
    EXPECT_EQ(connection.Descriptor(), fd);
    EXPECT_EQ(client->WaitForPeerChange(), LoopbackClient::Peer::EndOfStream);

    // Data after the shutdown resets the connection; nothing of it reaches the object.
    client->Send("late", 4);
    // Polls the descriptor directly, outside the dispatcher, until the reset shows as POLLERR.
    // Only then does the silence checked below say something about the reset.
    EXPECT_TRUE(RunEventsUntil([&] {
        pollfd state{fd, 0, 0};
        return ::poll(&state, 1, 0) == 1 && (state.revents & POLLERR);
    }));
    const auto activations = Counted().activations;
    RunEventsFor(300);
    EXPECT_EQ(connection.counts[kReceive], 0);
    EXPECT_EQ(connection.counts[kClose], 0);
    EXPECT_EQ(connection.counts[kOutOfBand], 0);
    EXPECT_EQ(Counted().activations, activations);
    char buffer[8];
    EXPECT_EQ(connection.Receive(buffer, sizeof buffer), -1);
    // Receive names the object's own shutdown as the reason, rather than giving an end of stream
    // (0) or the peer's reset.
    EXPECT_EQ(errno, ESHUTDOWN);
}

TEST_F(SocketLayerTest, ObjectDestroyedWithAConnectionThatLeftItIsNotNotifiedAgain) {
    CountingSocket listener;
    const std::uint16_t port = Listen(listener);
    // Held by pointer so that the object can be destroyed in mid-test while its former connection
    // stays open.
    auto slot = std::make_unique<CountingSocket>();
    auto client = Connect(listener, port, *slot);
    RunEventsFor(100);
    const int leftFd = static_cast<int>(slot->Descriptor());
    slot->Disown();
    // From here on the dispatcher must hold no path to the object, although the descriptor it was
    // watching for it still exists.
    slot.reset();

    ASSERT_TRUE(client->Send("abc", 3));
    // `auto` makes a copy, so the live counters can move on while this stays as it was.
    const auto before = Counted();
    RunEventsFor(300);
    // Compares handler calls, not activations: a wake-up for the old descriptor is allowed, a call
    // into the destroyed object is not.
    EXPECT_EQ(Counted().HandlerCalls(), before.HandlerCalls());
    EXPECT_EQ(client->PeerState(), LoopbackClient::Peer::Open);
    ::close(leftFd);
}

}  // namespace
