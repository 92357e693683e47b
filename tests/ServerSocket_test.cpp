// The listening socket and its client slot: the start and stop sequences, the announcement and
// acceptance of each client, and what reaches the window. Real clients on 127.0.0.1; the
// scripted user dismisses each "Client Request Connection" box.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "net/ServerSocket.h"
#include "platform/sockets/SocketDispatch.h"
#include "platform/sockets/SocketProbes.h"
#include "support/ListenFault.h"
#include "support/LoopbackClient.h"
#include "support/ProcessProbes.h"
#include "support/ReferenceDisplayText.h"
#include "support/Rest.h"
#include "support/ScriptedUser.h"
#include "ui/Resource.h"
#include "ui/Resources.h"

extern "C" int listen(int fd, int backlog) noexcept {
    return ListenOrFail(fd, backlog);
}

namespace {

// The window's side: its box for each request, and every read it is shown, with the byte behind
// it.
class RecordingView final : public ReceivedView {
public:
    struct Read {
        std::vector<unsigned char> bytes;
        unsigned char terminator;
    };
    std::vector<Read> reads;
    int ended = 0;
    // Whether what the slot's connection had received is shown before a request, as the window
    // shows it.
    bool showsWhatCameBefore = false;
    // Runs once a read has been shown.
    std::function<void()> afterRead;

    void AnnounceConnectionRequest() override { ShowAppMessageBox(IDS_CLIENT_REQUEST_CONNECTION); }
    void ShowReceived(const unsigned char* bytes, int count) override {
        reads.push_back({std::vector<unsigned char>(bytes, bytes + count), bytes[count]});
        if (afterRead) afterRead();
    }
    void ConnectionEnded() override { ++ended; }
    bool ShowsWhatCameBeforeARequest() const override { return showsWhatCameBefore; }
    std::vector<unsigned char> All() const {
        std::vector<unsigned char> all;
        for (const Read& read : reads) all.insert(all.end(), read.bytes.begin(), read.bytes.end());
        return all;
    }
};

std::vector<unsigned char> Record(std::u16string_view first, std::u16string_view second) {
    return RecordBytes(first, second);
}

sockaddr_in LocalAddressOf(int s) {
    sockaddr_in local{};
    socklen_t length = sizeof local;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&local), &length);
    return local;
}

// Whether a socket of ours without SO_REUSEADDR can bind 127.0.0.1:`port`, i.e. whether no
// other socket holds it.
bool PortIsFree(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    local.sin_port = htons(port);
    const bool free = ::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0;
    ::close(fd);
    return free;
}

// The backlog the kernel keeps for listening socket `s`, whatever the call of listen handed on
// its way there; -1 when it cannot tell.
int BacklogOf(int s) {
    tcp_info info{};
    socklen_t length = sizeof info;
    if (::getsockopt(s, IPPROTO_TCP, TCP_INFO, &info, &length) != 0) return -1;
    // For a listening socket the kernel reports its backlog in this field.
    return static_cast<int>(info.tcpi_sacked);
}

// The descriptor of this process's end of `client`'s connection, which no slot may hold; -1 when
// there is none.
int ServerEndOf(const LoopbackClient& client) {
    for (int fd = 0; fd < 1024; ++fd)
        if (fd != client.Descriptor() && PeerPortOf(fd) == client.LocalPort()) return fd;
    return -1;
}

const SocketDispatch::Counts& Counted() {
    return SocketDispatch::ForThisThread().Counted();
}

class ServerSocketTest : public ::testing::Test {
protected:
    // The request's text is the program's, from its string table.
    void SetUp() override { SetResourceModule(&TarnwickResources()); }
    void TearDown() override { SetResourceModule(nullptr); }

    // Starts the server on `address` and a free port; returns the port.
    std::uint16_t Start(const char* address = "127.0.0.1") {
        EXPECT_EQ(server.StartServer(&view, 0, address), StartOutcome::Listening);
        return ntohs(LocalAddressOf(server.Descriptor()).sin_port);
    }

    // Connects a client and waits until the user has dismissed its box and the slot holds it.
    std::unique_ptr<LoopbackClient> ConnectAccepted(std::uint16_t port) {
        const std::size_t boxes = user.shown.size();
        auto client = std::make_unique<LoopbackClient>(port);
        EXPECT_TRUE(client->Connected());
        EXPECT_TRUE(RunEventsUntil([&] {
            return user.shown.size() > boxes &&
                   PeerPortOf(server.m_clientSocket.Descriptor()) == client->LocalPort();
        }));
        return client;
    }

    bool SlotHolds(const LoopbackClient& client) {
        return PeerPortOf(server.m_clientSocket.Descriptor()) == client.LocalPort();
    }

    ScriptedUser user;
    RecordingView view;
    CServerSocket server;
};

TEST_F(ServerSocketTest, ClientIsAnnouncedThenEachReadReachesTheWindow) {
    const std::uint16_t port = Start();
    int slotWhileOpen = 0;
    user.whileOpen = [&](const MessageBoxRequest&) {
        slotWhileOpen = server.m_clientSocket.Descriptor();
    };
    auto client = ConnectAccepted(port);
    ASSERT_EQ(user.shown.size(), 1u);
    EXPECT_EQ(user.shown[0].text.toStdU16String(), u"Client Request Connection");
    EXPECT_EQ(slotWhileOpen, -1);

    const auto first = Record(u"alice", u"hello");
    ASSERT_EQ(first.size(), 52u);
    ASSERT_TRUE(client->Send(first));
    ASSERT_TRUE(RunEventsUntil([&] { return view.reads.size() == 1; }));
    EXPECT_EQ(view.reads[0].bytes, first);
    EXPECT_EQ(view.reads[0].terminator, 0);

    const auto second = Record(u"bob", u"\u4F60\u597D");
    ASSERT_TRUE(client->Send(second));
    ASSERT_TRUE(RunEventsUntil([&] { return view.reads.size() == 2; }));
    EXPECT_EQ(view.reads[1].bytes, second);
}

TEST_F(ServerSocketTest, MoreThanOneReadFullIsShownInReadsOfAtMost100000Bytes) {
    const std::uint16_t port = Start();
    // Room for a whole read to be waiting when it is made.
    const int receiveBuffer = 1 << 20;
    ::setsockopt(static_cast<int>(server.Descriptor()), SOL_SOCKET, SO_RCVBUF, &receiveBuffer,
                 sizeof receiveBuffer);
    auto client = ConnectAccepted(port);
    std::vector<unsigned char> sent(250001);
    for (std::size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<unsigned char>(i % 251);

    ASSERT_TRUE(client->Send(sent));
    ASSERT_TRUE(RunEventsUntil([&] { return view.All().size() == sent.size(); }, 20000));
    RunEventsFor(200);
    EXPECT_EQ(view.All(), sent);
    ASSERT_GE(view.reads.size(), 3u);
    for (const auto& read : view.reads) {
        EXPECT_LE(read.bytes.size(), 100000u);
        EXPECT_EQ(read.terminator, 0);
    }
    EXPECT_TRUE(std::any_of(view.reads.begin(), view.reads.end(),
                            [](const auto& read) { return read.bytes.size() == 100000; }));
    EXPECT_EQ(view.reads.back().bytes.back(), sent.back());
}

TEST_F(ServerSocketTest, SecondClientTakesTheSlotAndTheFirstIsNeverReadAgain) {
    const std::uint16_t port = Start();
    auto first = ConnectAccepted(port);
    const int firstHandle = server.m_clientSocket.Descriptor();
    ASSERT_TRUE(first->Send(Record(u"one", u"before")));
    ASSERT_TRUE(RunEventsUntil([&] { return view.reads.size() == 1; }));

    std::size_t readsWhileOpen = 0;
    std::uint64_t receivesWhileOpen = 0;
    int errorWhileOpen = 0;
    int slotWhileOpen = 0;
    user.whileOpen = [&](const MessageBoxRequest&) {
        slotWhileOpen = server.m_clientSocket.Descriptor();
        const auto receives = Counted().receives;
        first->Send(Record(u"one", u"during"));
        RunEventsUntil([&] { return Counted().receives > receives; });
        RunEventsFor(200);
        receivesWhileOpen = Counted().receives - receives;
        errorWhileOpen = errno;
        readsWhileOpen = view.reads.size();
    };
    auto second = ConnectAccepted(port);
    // The slot held the first connection when the request came; it is empty while the box is.
    EXPECT_EQ(slotWhileOpen, -1);
    // The first connection's data reached the empty slot: one notification, a failed read.
    EXPECT_EQ(receivesWhileOpen, 1u);
    EXPECT_EQ(errorWhileOpen, EBADF);
    EXPECT_EQ(readsWhileOpen, 1u);
    EXPECT_TRUE(SlotHolds(*second));

    first->Send(Record(u"one", u"after"));
    ASSERT_TRUE(second->Send(Record(u"two", u"hello")));
    ASSERT_TRUE(RunEventsUntil([&] { return view.reads.size() == 2; }));
    RunEventsFor(300);
    ASSERT_EQ(view.reads.size(), 2u);
    EXPECT_EQ(view.reads[1].bytes, Record(u"two", u"hello"));
    // The first connection stays open on both ends.
    EXPECT_EQ(first->PeerState(), LoopbackClient::Peer::Open);
    EXPECT_EQ(PeerPortOf(firstHandle), first->LocalPort());
    ::close(static_cast<int>(firstHandle));
}

// For a front end that keeps the order of arrival, what the slot's connection had received when a
// newer client asked for the slot is shown before the request's box, in reads of at most 100000
// bytes. The rest of the displacement is as before: the connection leaves the slot open, and
// nothing it sends from then on is read. The bytes and the request both come while the box of
// the connection before is open, so that both wait when its OK is given.
TEST_F(ServerSocketTest, WhatTheSlotHadReceivedBeforeARequestIsShownBeforeItsBoxAndNothingLater) {
    view.showsWhatCameBefore = true;
    const std::uint16_t port = Start();
    // Room for everything the first client sends before it is read.
    const int receiveBuffer = 1 << 20;
    ::setsockopt(server.Descriptor(), SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    std::vector<unsigned char> before(250001);
    for (std::size_t i = 0; i < before.size(); ++i) before[i] = static_cast<unsigned char>(i % 251);

    std::unique_ptr<LoopbackClient> first;
    std::unique_ptr<LoopbackClient> second;
    std::vector<unsigned char> readAtSecondBox;
    std::size_t readsAtSecondBox = 0;
    user.whileOpen = [&](const MessageBoxRequest&) {
        if (!second) {
            EXPECT_TRUE(first->Send(before));
            second = std::make_unique<LoopbackClient>(port);
            return;
        }
        readAtSecondBox = view.All();
        readsAtSecondBox = view.reads.size();
        first->Send(Record(u"one", u"during"));
        RunEventsFor(200);
    };
    first = std::make_unique<LoopbackClient>(port);
    ASSERT_TRUE(RunEventsUntil([&] { return second && SlotHolds(*second); }, 10000));
    const int firstHandle = ServerEndOf(*first);
    ASSERT_GE(firstHandle, 0);
    EXPECT_EQ(user.shown.size(), 2u);
    EXPECT_EQ(readAtSecondBox, before);
    for (std::size_t read = 0; read < readsAtSecondBox; ++read) {
        EXPECT_LE(view.reads[read].bytes.size(), 100000u);
        EXPECT_EQ(view.reads[read].terminator, 0);
    }

    first->Send(Record(u"one", u"after"));
    ASSERT_TRUE(second->Send(Record(u"two", u"hello")));
    ASSERT_TRUE(RunEventsUntil([&] { return view.All().size() > before.size(); }));
    RunEventsFor(300);
    EXPECT_EQ(view.All(), Concatenated(before, Record(u"two", u"hello")));
    EXPECT_EQ(first->PeerState(), LoopbackClient::Peer::Open);
    ::close(firstHandle);
}

// The reads of what was waiting take what the connection had received when they began and no
// byte that comes while they are shown.
TEST_F(ServerSocketTest, TheWaitingReadsTakeWhatWasWaitingAndNoByteThatComesMeanwhile) {
    const std::uint16_t port = Start();
    const int receiveBuffer = 1 << 20;
    ::setsockopt(server.Descriptor(), SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    auto client = ConnectAccepted(port);
    const int handle = server.m_clientSocket.Descriptor();
    std::vector<unsigned char> waiting(250001);
    for (std::size_t i = 0; i < waiting.size(); ++i)
        waiting[i] = static_cast<unsigned char>(i % 251);
    ASSERT_TRUE(client->Send(waiting));
    // Without running the events, which would read them: the bytes are all there to be read.
    for (int wait = 0; wait < 1000 && QueuedSocketBytes(handle) < 250001; ++wait) ::usleep(1000);
    ASSERT_EQ(QueuedSocketBytes(handle), 250001);

    const auto late = Record(u"came", u"meanwhile");
    view.afterRead = [&] {
        if (view.reads.size() == 1) {
            EXPECT_TRUE(client->Send(late));
        }
    };
    EXPECT_EQ(server.m_clientSocket.ShowWaitingReads(), waiting.size());
    EXPECT_EQ(view.All(), waiting);
    for (const auto& read : view.reads) EXPECT_LE(read.bytes.size(), 100000u);
    EXPECT_EQ(QueuedSocketBytes(handle), static_cast<int>(late.size()));
    EXPECT_EQ(server.m_clientSocket.Descriptor(), handle);
}

TEST_F(ServerSocketTest, ThreeClientsAtOnceAreAnnouncedOneAtATime) {
    const std::uint16_t port = Start();
    int mostOpen = 0;
    user.whileOpen = [&](const MessageBoxRequest&) {
        mostOpen = std::max(mostOpen, user.open);
        RunEventsFor(100);
    };
    LoopbackClient a(port);
    LoopbackClient b(port);
    LoopbackClient c(port);
    ASSERT_TRUE(RunEventsUntil([&] { return SlotHolds(c); }, 10000));
    RunEventsFor(300);
    EXPECT_EQ(user.shown.size(), 3u);
    EXPECT_EQ(mostOpen, 1);
    EXPECT_TRUE(SlotHolds(c));
}

TEST_F(ServerSocketTest, RequestWithdrawnBeforeOkLeavesTheSlotEmpty) {
    const std::uint16_t port = Start();
    auto client = std::make_unique<LoopbackClient>(port);
    user.whileOpen = [&](const MessageBoxRequest&) {
        client->Reset();
        RunEventsFor(100);
    };
    ASSERT_TRUE(RunEventsUntil([&] { return user.shown.size() == 1 && user.open == 0; }));
    EXPECT_EQ(server.m_clientSocket.Descriptor(), -1);
    const auto before = Counted();
    RunEventsFor(300);
    EXPECT_EQ(Counted().activations, before.activations);
    EXPECT_EQ(user.shown.size(), 1u);
    EXPECT_TRUE(view.reads.empty());

    user.whileOpen = nullptr;
    auto next = ConnectAccepted(port);
    EXPECT_EQ(user.shown.size(), 2u);
}

// The close itself shows nothing; once the client's last bytes are shown, its connection is
// released and the slot is empty.
TEST_F(ServerSocketTest, ClientClosingShowsNothingAndReleasesTheSlotsConnection) {
    const std::uint16_t port = Start();
    auto client = ConnectAccepted(port);
    ASSERT_TRUE(client->Send(Record(u"last", u"words")));
    client->ShutdownSending();
    ASSERT_TRUE(RunEventsUntil([&] { return view.reads.size() == 1 && Counted().closes > 0; }));
    RunEventsFor(300);
    EXPECT_EQ(view.reads.size(), 1u);
    EXPECT_EQ(view.reads[0].bytes, Record(u"last", u"words"));
    EXPECT_EQ(view.ended, 1);
    EXPECT_EQ(server.m_clientSocket.Descriptor(), -1);
    EXPECT_EQ(client->WaitForPeerChange(), LoopbackClient::Peer::EndOfStream);
}

TEST_F(ServerSocketTest, StopWithoutAClientClosesOnlyTheListeningSocket) {
    const std::uint16_t port = Start();
    server.StopServer();
    EXPECT_EQ(server.Descriptor(), -1);
    EXPECT_EQ(server.m_clientSocket.Descriptor(), -1);
    EXPECT_TRUE(PortIsFree(port));
    EXPECT_FALSE(LoopbackClient(port).Connected());
}

TEST_F(ServerSocketTest, StopWithAClientEndsItsStreamAndReadsNothingMore) {
    const std::uint16_t port = Start();
    auto client = ConnectAccepted(port);
    const int handle = server.m_clientSocket.Descriptor();
    server.StopServer();
    EXPECT_EQ(server.Descriptor(), -1);
    EXPECT_EQ(server.m_clientSocket.Descriptor(), handle);
    EXPECT_EQ(client->WaitForPeerChange(), LoopbackClient::Peer::EndOfStream);
    client->Send(Record(u"too", u"late"));
    RunEventsFor(300);
    EXPECT_TRUE(view.reads.empty());
}

TEST_F(ServerSocketTest, RequestWaitingWhenStopRunsIsNeverAnnounced) {
    const std::uint16_t port = Start();
    LoopbackClient client(port);
    ASSERT_TRUE(client.Connected());
    server.StopServer();
    RunEventsFor(300);
    EXPECT_TRUE(user.shown.empty());
    EXPECT_NE(client.WaitForPeerChange(), LoopbackClient::Peer::Open);
}

TEST_F(ServerSocketTest, StartAfterStopListensAgainAndServesTheNextClient) {
    const std::uint16_t port = Start();
    auto first = ConnectAccepted(port);
    const int firstHandle = server.m_clientSocket.Descriptor();
    server.StopServer();

    ASSERT_EQ(server.StartServer(&view, port, "127.0.0.1"), StartOutcome::Listening);
    EXPECT_EQ(ntohs(LocalAddressOf(server.Descriptor()).sin_port), port);
    EXPECT_EQ(server.m_clientSocket.Descriptor(), firstHandle);
    auto second = ConnectAccepted(port);
    ASSERT_TRUE(second->Send(Record(u"again", u"hi")));
    ASSERT_TRUE(RunEventsUntil([&] { return view.reads.size() == 1; }));
    EXPECT_EQ(view.reads[0].bytes, Record(u"again", u"hi"));
    ::close(static_cast<int>(firstHandle));
}

TEST_F(ServerSocketTest, EachStartListensWithABacklogOfFive) {
    const std::uint16_t port = Start();
    EXPECT_EQ(BacklogOf(server.Descriptor()), 5);
    server.StopServer();
    ASSERT_EQ(server.StartServer(&view, port, "127.0.0.1"), StartOutcome::Listening);
    EXPECT_EQ(BacklogOf(server.Descriptor()), 5);
}

TEST_F(ServerSocketTest, WildcardAddressListensOnEveryInterface) {
    const std::uint16_t port = Start("0.0.0.0");
    EXPECT_EQ(LocalAddressOf(server.Descriptor()).sin_addr.s_addr, htonl(INADDR_ANY));
    for (const char* address : {"127.0.0.1", "127.0.0.2"}) {
        SCOPED_TRACE(address);
        const std::size_t boxes = user.shown.size();
        LoopbackClient client(port, address);
        ASSERT_TRUE(client.Connected());
        EXPECT_TRUE(RunEventsUntil([&] { return user.shown.size() > boxes && SlotHolds(client); }));
    }
}

TEST_F(ServerSocketTest, PortAbove65535IsUsedModulo65536) {
    const std::uint16_t port = ReservedLoopbackPort();
    ASSERT_EQ(server.StartServer(&view, 7u * 65536u + port, "127.0.0.1"), StartOutcome::Listening);
    EXPECT_EQ(ntohs(LocalAddressOf(server.Descriptor()).sin_port), port);
}

struct FailedStartCase {
    const char* name;
    const char* address;
    bool portInUse;
    int failListens;
    StartOutcome outcome;
    int error;
};

TEST_F(ServerSocketTest, FailedStartLeavesNoSocketAndTheNextStartWorks) {
    const FailedStartCase cases[] = {
        {"broadcast address", "255.255.255.255", false, 0, StartOutcome::CreateFailed, EINVAL},
        {"port in use", "127.0.0.1", true, 0, StartOutcome::CreateFailed, EADDRINUSE},
        {"listen fails", "127.0.0.1", false, 1, StartOutcome::ListenFailed, EADDRINUSE},
    };
    // The thread's notification table has a descriptor of its own from the first start on.
    ASSERT_TRUE(StartSockets());
    for (const FailedStartCase& c : cases) {
        SCOPED_TRACE(c.name);
        CServerSocket fresh;
        CServerSocket holder;
        // The port asked for: the one a listening socket holds, else any free one.
        std::uint16_t port = 0;
        if (c.portInUse) {
            ASSERT_EQ(holder.StartServer(&view, 0, "127.0.0.1"), StartOutcome::Listening);
            port = LocalPortOf(holder.Descriptor());
        }
        const int descriptors = OpenDescriptorCount();
        FailNextListens(c.failListens);
        EXPECT_EQ(fresh.StartServer(&view, port, c.address), c.outcome);
        FailNextListens(0);
        EXPECT_EQ(errno, c.error);
        EXPECT_EQ(fresh.Descriptor(), -1);
        EXPECT_EQ(fresh.m_clientSocket.m_pDlg, &view);
        EXPECT_EQ(OpenDescriptorCount(), descriptors);
        holder.Close();
        if (port != 0) {
            EXPECT_TRUE(PortIsFree(port));
        }

        ASSERT_EQ(fresh.StartServer(&view, port, "127.0.0.1"), StartOutcome::Listening);
        const std::size_t boxes = user.shown.size();
        LoopbackClient client(LocalPortOf(fresh.Descriptor()));
        EXPECT_TRUE(RunEventsUntil([&] {
            return user.shown.size() > boxes &&
                   PeerPortOf(fresh.m_clientSocket.Descriptor()) == client.LocalPort();
        }));
    }
}

TEST_F(ServerSocketTest, StartClosesASocketTheObjectStillHolds) {
    ASSERT_TRUE(server.Create(0, "127.0.0.1"));
    const std::uint16_t earlierPort = LocalPortOf(server.Descriptor());
    ASSERT_FALSE(PortIsFree(earlierPort));
    Start();
    EXPECT_TRUE(PortIsFree(earlierPort));
}

TEST_F(ServerSocketTest, DestructionClosesTheSlotAndTheListenerButNotADisplacedConnection) {
    auto owned = std::make_unique<CServerSocket>();
    ASSERT_EQ(owned->StartServer(&view, 0, "127.0.0.1"), StartOutcome::Listening);
    const std::uint16_t port = ntohs(LocalAddressOf(owned->Descriptor()).sin_port);
    LoopbackClient displaced(port);
    ASSERT_TRUE(RunEventsUntil(
        [&] { return PeerPortOf(owned->m_clientSocket.Descriptor()) == displaced.LocalPort(); }));
    const int displacedHandle = owned->m_clientSocket.Descriptor();
    LoopbackClient inSlot(port);
    ASSERT_TRUE(RunEventsUntil(
        [&] { return PeerPortOf(owned->m_clientSocket.Descriptor()) == inSlot.LocalPort(); }));

    owned.reset();
    EXPECT_EQ(inSlot.WaitForPeerChange(), LoopbackClient::Peer::EndOfStream);
    EXPECT_FALSE(LoopbackClient(port).Connected());
    displaced.Send(Record(u"still", u"here"));
    RunEventsFor(200);
    EXPECT_EQ(displaced.PeerState(), LoopbackClient::Peer::Open);
    EXPECT_TRUE(view.reads.empty());
    ::close(static_cast<int>(displacedHandle));
}

TEST_F(ServerSocketTest, NothingRunsWhileNothingArrives) {
    const std::uint16_t port = Start();
    const auto sendsBefore = Counted().sends;
    auto displaced = ConnectAccepted(port);
    auto inSlot = ConnectAccepted(port);
    // Both connections have had their one write notification.
    ASSERT_TRUE(RunEventsUntil([&] { return Counted().sends >= sendsBefore + 2; }));
    // Unread bytes on the connection that left the slot: its one notification finds the slot's
    // connection quiet and calls nothing.
    const auto beforeDisplaced = Counted();
    ASSERT_TRUE(displaced->Send(Record(u"left", u"unread")));
    ASSERT_TRUE(
        RunEventsUntil([&] { return Counted().activations > beforeDisplaced.activations; }));
    EXPECT_EQ(Counted().HandlerCalls(), beforeDisplaced.HandlerCalls());

    const auto receivesBefore = Counted().receives;
    ASSERT_TRUE(inSlot->SendUrgent('!'));
    ASSERT_TRUE(inSlot->Send(Record(u"half", u"closed")));
    inSlot->ShutdownSending();
    ASSERT_TRUE(RunEventsUntil([&] {
        return view.reads.size() == 1 && Counted().closes >= 1 && Counted().outOfBand >= 1;
    }));
    RunEventsFor(300);
    EXPECT_EQ(view.reads[0].bytes, Record(u"half", u"closed"));
    EXPECT_EQ(Counted().receives - receivesBefore, 1u);

    const auto before = Counted();
    const Rest rest = RestFor(1000);
    const auto& after = Counted();
    EXPECT_EQ(after.activations, before.activations);
    EXPECT_EQ(after.HandlerCalls(), before.HandlerCalls());
    EXPECT_EQ(view.reads.size(), 1u);
    ExpectIdle(rest);
}

}  // namespace
