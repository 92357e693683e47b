// tarnwick-listen's connections, with real clients on 127.0.0.1: the one client slot and its
// displacement, connections taken or refused through a pseudo-terminal, and the end of the
// connection in the slot.

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/EventTimes.h"
#include "support/ListenProcess.h"
#include "support/LoopbackClient.h"
#include "support/ReferenceDisplayText.h"

namespace {

std::string PeerOf(const LoopbackClient& client) {
    return "127.0.0.1:" + std::to_string(client.LocalPort());
}

std::string Event(const char* name, const LoopbackClient& client) {
    return std::string(R"({"event":")") + name + R"(","peer":")" + PeerOf(client) + "\"}";
}

std::string Displaced(const LoopbackClient& client, std::size_t unread) {
    return R"({"event":"displaced","peer":")" + PeerOf(client) + R"(","unread":)" +
           std::to_string(unread) + "}";
}

std::string ReadOf(const LoopbackClient& client, const char* first, const char* second) {
    return R"({"event":"read","peer":")" + PeerOf(client) + R"(","bytes":)" +
           std::to_string(40 + 2 * std::char_traits<char>::length(second) + 2) + R"(,"first":")" +
           first + R"(","second":")" + second + R"(","text":")" + first + ":" + second +
           R"(","second_ended":true,"after_end":0})";
}

std::u16string Utf16(const char* ascii) {
    return std::u16string(ascii, ascii + std::char_traits<char>::length(ascii));
}

bool SendRecord(LoopbackClient& client, const char* first, const char* second) {
    return client.Send(RecordBytes(Utf16(first), Utf16(second)));
}

std::string Question(const LoopbackClient& client) {
    return "connection from " + PeerOf(client) + ", accept? [Y/n]";
}

// The program with --json, started on a free port; its listening line is read.
std::unique_ptr<ListenProcess> StartJson(QStringList more, const QString& input = {},
                                         std::uint16_t* port = nullptr) {
    more << QStringLiteral("--port") << QStringLiteral("0") << QStringLiteral("--json");
    auto program = std::make_unique<ListenProcess>(more, input);
    const std::uint16_t listening = program->ListeningPort();
    if (port) *port = listening;
    program->OutputLine();
    return program;
}

// The program with --json on a free port whose standard input is a pseudo-terminal: without
// --accept it asks there before taking each connection.
struct AtTerminal {
    explicit AtTerminal(QStringList more = {}) {
        if (terminal.IsOpen()) program = StartJson(std::move(more), terminal.DeviceName(), &port);
    }
    bool Ready() const { return program && port != 0; }
    Pseudoterminal terminal;
    std::uint16_t port = 0;
    std::unique_ptr<ListenProcess> program;
};

TEST(ListenConnections, ANewClientTakesTheSlotAndTheOneBeforeIsNeverShownAgain) {
    std::uint16_t port = 0;
    auto program = StartJson({QStringLiteral("--accept=all")}, {}, &port);
    ASSERT_NE(port, 0);
    LoopbackClient first(port);
    ASSERT_TRUE(first.Connected());
    EXPECT_EQ(WithoutTime(program->OutputLine()), Event("request", first));
    EXPECT_EQ(WithoutTime(program->OutputLine()), Event("accepted", first));
    ASSERT_TRUE(SendRecord(first, "alice", "hello"));
    EXPECT_EQ(WithoutTime(program->OutputLine()), ReadOf(first, "alice", "hello"));

    LoopbackClient second(port);
    ASSERT_TRUE(second.Connected());
    EXPECT_EQ(WithoutTime(program->OutputLine()), Event("request", second));
    EXPECT_EQ(WithoutTime(program->OutputLine()), Displaced(first, 0));
    EXPECT_EQ(WithoutTime(program->OutputLine()), Event("accepted", second));
    // What the first client sends now, and its end, come before the second's record, and
    // neither shows. The displaced connection stays open while its client keeps it open.
    ASSERT_TRUE(SendRecord(first, "carol", "unread"));
    ASSERT_TRUE(SendRecord(second, "bob", "world"));
    EXPECT_EQ(WithoutTime(program->OutputLine()), ReadOf(second, "bob", "world"));
    EXPECT_EQ(first.PeerState(), LoopbackClient::Peer::Open);
    // Once its client has ended it, it is released, unread; the slot's own ends after its last
    // read.
    first.ShutdownSending();
    EXPECT_NE(first.WaitForPeerChange(), LoopbackClient::Peer::Open);
    second.ShutdownSending();
    EXPECT_EQ(WithoutTime(program->OutputLine()), Event("closed", second));
    EXPECT_EQ(second.WaitForPeerChange(), LoopbackClient::Peer::EndOfStream);
    // What the first client sent after it left the slot is counted once the program ends, and
    // fails the run.
    program->Signal(SIGUSR1);
    ASSERT_TRUE(program->WaitForEnd());
    EXPECT_EQ(program->ExitStatus(), 1);
    EXPECT_EQ(WithoutTime(program->OutputLine()),
              R"({"event":"unread","peer":")" + PeerOf(first) + R"(","bytes":54,"reads":1})");
    EXPECT_EQ(program->ErrorLine(),
              "tarnwick-listen: a client sent 54 bytes after a newer connection took the client "
              "slot from it; they were never shown");
    EXPECT_EQ(program->ErrorLine(), "tarnwick-listen: once the client was done, 2 reads had come");
}

// A client that resets its connection while a newcomer is asked about has left the slot of its
// own accord: its connection is closed, not displaced, and counts for --connections.
TEST(ListenConnections, AClientThatResetsWhileANewcomerIsTakenHasClosed) {
    AtTerminal run({QStringLiteral("--connections"), QStringLiteral("1")});
    ASSERT_TRUE(run.Ready());
    Pseudoterminal& terminal = run.terminal;
    const std::uint16_t port = run.port;
    auto& program = run.program;
    LoopbackClient first(port);
    ASSERT_TRUE(first.Connected());
    EXPECT_EQ(WithoutTime(program->OutputLine()), Event("request", first));
    EXPECT_EQ(program->ErrorLine(), Question(first));
    ASSERT_TRUE(terminal.Type("y\n"));
    EXPECT_EQ(WithoutTime(program->OutputLine()), Event("accepted", first));
    ASSERT_TRUE(SendRecord(first, "alice", "hello"));
    EXPECT_EQ(WithoutTime(program->OutputLine()), ReadOf(first, "alice", "hello"));
    LoopbackClient second(port);
    ASSERT_TRUE(second.Connected());
    EXPECT_EQ(WithoutTime(program->OutputLine()), Event("request", second));
    EXPECT_EQ(program->ErrorLine(), Question(second));
    const std::string closed = Event("closed", first);
    first.Reset();
    ASSERT_TRUE(terminal.Type("y\n"));
    EXPECT_EQ(WithoutTime(program->OutputLine()), closed);
    ASSERT_TRUE(program->WaitForEnd());
    EXPECT_EQ(program->ExitStatus(), 0);
    EXPECT_EQ(program->RestOfOutput(), "");
}

// While one client sends without a pause, a newcomer still takes the slot, and every byte the
// first sent is accounted for: read and shown before the displacement, or counted as unread
// after it.
TEST(ListenConnections, AClientThatNeverPausesIsDisplacedWithEveryByteAccountedFor) {
    constexpr std::size_t kMegabyte = 1024 * 1024;
    std::uint16_t port = 0;
    auto program =
        StartJson({QStringLiteral("--accept=all"), QStringLiteral("--diagnose")}, {}, &port);
    ASSERT_NE(port, 0);
    LoopbackClient first(port);
    ASSERT_TRUE(first.Connected());
    std::atomic<std::size_t> sent{0};
    std::atomic<bool> stop{false};
    std::thread flood([&first, &sent, &stop] {
        // Zero bytes: each read's line stays short.
        const std::vector<unsigned char> chunk(64 * 1024, 0);
        while (!stop) {
            const ssize_t count =
                ::send(first.Descriptor(), chunk.data(), chunk.size(), MSG_NOSIGNAL);
            if (count > 0) {
                sent += static_cast<std::size_t>(count);
            } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
                // The client's socket does not wait: this thread does.
                pollfd room{first.Descriptor(), POLLOUT, 0};
                ::poll(&room, 1, 100);
            } else {
                break;
            }
        }
    });
    // Every line the program writes, taken as it comes, so that it never waits for its reader.
    std::vector<std::string> lines;
    const auto take = [&program, &lines] {
        program->Process().waitForReadyRead(5);
        while (program->Process().canReadLine())
            lines.push_back(program->Process().readLine().trimmed().toStdString());
    };
    program->Process().setReadChannel(QProcess::StandardOutput);
    while (sent < kMegabyte) take();
    LoopbackClient newcomer(port);
    ASSERT_TRUE(newcomer.Connected());
    const std::string newcomerPeer = R"("peer":")" + PeerOf(newcomer) + "\"";
    const auto isAccepted = [&lines, &newcomerPeer] {
        return std::any_of(lines.begin(), lines.end(), [&newcomerPeer](const std::string& line) {
            return line.find(R"("event":"accepted")") != std::string::npos &&
                   line.find(newcomerPeer) != std::string::npos;
        });
    };
    while (!isAccepted()) take();
    // The first goes on sending after it left the slot.
    const std::size_t atDisplacement = sent;
    while (sent < atDisplacement + 4 * kMegabyte) take();
    stop = true;
    flood.join();
    first.ShutdownSending();
    newcomer.ShutdownSending();
    program->Signal(SIGUSR1);
    while (!program->WaitForEnd(5)) take();
    take();
    std::uint64_t shown = 0;
    std::uint64_t unread = 0;
    for (const std::string& line : lines) {
        const QJsonObject event = QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
        const QString name = event.value(QStringLiteral("event")).toString();
        if (name == QStringLiteral("summary"))
            shown = static_cast<std::uint64_t>(event.value(QStringLiteral("bytes")).toInteger());
        if (name == QStringLiteral("unread"))
            unread += static_cast<std::uint64_t>(event.value(QStringLiteral("bytes")).toInteger());
    }
    EXPECT_EQ(shown + unread, sent.load());
    EXPECT_GE(unread, 4 * kMegabyte);
    // What the first sent after the displacement was never shown: the run fails.
    EXPECT_EQ(program->ExitStatus(), 1);
}

// SIGUSR1 while a question waits for its answer ends nothing then: the program takes the answer,
// and ends once nothing is left to read.
TEST(ListenConnections, DoneWhileAQuestionWaitsEndsOnceItIsAnswered) {
    AtTerminal run;
    ASSERT_TRUE(run.Ready());
    Pseudoterminal& terminal = run.terminal;
    auto& program = run.program;
    LoopbackClient client(run.port);
    ASSERT_TRUE(client.Connected());
    ASSERT_TRUE(SendRecord(client, "alice", "hello"));
    EXPECT_EQ(WithoutTime(program->OutputLine()), Event("request", client));
    EXPECT_EQ(program->ErrorLine(), Question(client));
    program->Signal(SIGUSR1);
    ASSERT_TRUE(terminal.Type("y\n"));
    ASSERT_TRUE(program->WaitForEnd());
    EXPECT_EQ(program->ExitStatus(), 0);
    EXPECT_EQ(WithoutTime(program->OutputLine()), Event("accepted", client));
    EXPECT_EQ(WithoutTime(program->OutputLine()), ReadOf(client, "alice", "hello"));
}

// Clients that connect while the program takes none (here: while it is stopped) all find room in
// its queue of requests, as deep as the system allows; with a shallow one, a request that finds
// it full is dropped and tried again a second later.
TEST(ListenConnections, ClientsThatConnectBeforeAnyIsTakenAllFindRoom) {
    constexpr int kClients = 40;
    std::uint16_t port = 0;
    auto program = StartJson({QStringLiteral("--accept=all")}, {}, &port);
    ASSERT_NE(port, 0);
    program->Signal(SIGSTOP);
    std::vector<pollfd> clients;
    for (int i = 0; i < kClients; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in server{};
        server.sin_family = AF_INET;
        server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        server.sin_port = htons(port);
        ::connect(fd, reinterpret_cast<sockaddr*>(&server), sizeof server);
        clients.push_back({fd, POLLOUT, 0});
    }
    // A request that found the queue full would still be waiting here.
    int connected = 0;
    for (pollfd& client : clients) {
        int error = -1;
        socklen_t length = sizeof error;
        if (::poll(&client, 1, 3000) == 1 &&
            ::getsockopt(client.fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0)
            ++connected;
    }
    program->Signal(SIGCONT);
    EXPECT_EQ(connected, kClients);
    for (const pollfd& client : clients) ::close(client.fd);
}

TEST(ListenConnections, TheEndOfTheSlotsConnectionComesAfterItsLastRead) {
    struct Ending {
        const char* what;
        void (*end)(LoopbackClient&);
    };
    const Ending endings[] = {
        {"end of stream", [](LoopbackClient& client) { client.ShutdownSending(); }},
        {"reset", [](LoopbackClient& client) { client.Reset(); }},
    };
    for (const Ending& ending : endings) {
        SCOPED_TRACE(ending.what);
        std::uint16_t port = 0;
        auto program = StartJson({QStringLiteral("--accept=all")}, {}, &port);
        LoopbackClient client(port);
        ASSERT_TRUE(client.Connected());
        const std::string closed = Event("closed", client);
        const std::string read = ReadOf(client, "alice", "hello");
        program->OutputLine();
        program->OutputLine();
        ASSERT_TRUE(SendRecord(client, "alice", "hello"));
        ending.end(client);
        EXPECT_EQ(WithoutTime(program->OutputLine()), read);
        EXPECT_EQ(WithoutTime(program->OutputLine()), closed);
    }
}

// Under the usual limit of 1024 open files, more clients than that connect, send a record and
// close, one after another, as a CI job whose client reconnects for every message does: each
// one's connection is released once it has ended, so every record is shown.
TEST(ListenConnections, MoreClientsThanTheDescriptorLimitAreAllShown) {
    constexpr int kClients = 1200;
    constexpr rlim_t kLimit = 1024;
    rlimit own{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &own), 0);
    rlimit lowered = own;
    lowered.rlim_cur = std::min(kLimit, own.rlim_max);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    std::uint16_t port = 0;
    auto program = StartJson({QStringLiteral("--accept=all")}, {}, &port);  // inherits the limit
    ::setrlimit(RLIMIT_NOFILE, &own);
    ASSERT_NE(port, 0);
    for (int i = 0; i < kClients; ++i) {
        SCOPED_TRACE(i);
        const std::string number = std::to_string(i);
        std::string read;
        {
            LoopbackClient client(port);
            ASSERT_TRUE(client.Connected());
            ASSERT_TRUE(SendRecord(client, "client", number.c_str()));
            read = ReadOf(client, "client", number.c_str());
        }
        std::string line;
        do {
            line = program->OutputLine(10000);
        } while (!line.empty() && line.find(R"("event":"read")") == std::string::npos);
        ASSERT_EQ(WithoutTime(line), read);
    }
}

TEST(ListenConnections, OnATerminalEachConnectionIsTakenOnlyWhenTheAnswerSaysSo) {
    // No --accept: standard input is a terminal, so the program asks.
    AtTerminal run;
    ASSERT_TRUE(run.Ready());
    Pseudoterminal& terminal = run.terminal;
    const std::uint16_t port = run.port;
    auto& program = run.program;

    // Each client sends a record before it is answered.
    const struct {
        const char* typed;
        int questions;  // an answer that is neither yes nor no is asked again
        bool taken;
    } answers[] = {
        {"n\n", 1, false},
        {"maybe\n Yes \n", 2, true},
        {"NO\n", 1, false},
        {"\n", 1, true},
    };
    std::vector<std::unique_ptr<LoopbackClient>> clients;
    LoopbackClient* holder = nullptr;
    for (const auto& answer : answers) {
        SCOPED_TRACE(answer.typed);
        LoopbackClient& client = *clients.emplace_back(std::make_unique<LoopbackClient>(port));
        ASSERT_TRUE(client.Connected());
        EXPECT_EQ(WithoutTime(program->OutputLine()), Event("request", client));
        ASSERT_TRUE(SendRecord(client, "early", "record"));
        // While the question waits nothing is read: what the client in the slot sends
        // meanwhile came after the request, and is left unread when the newcomer takes its
        // place.
        if (answer.taken && holder) {
            ASSERT_TRUE(SendRecord(*holder, "sent", "meanwhile"));
        }
        ASSERT_TRUE(terminal.Type(answer.typed));
        for (int i = 0; i < answer.questions; ++i)
            EXPECT_EQ(program->ErrorLine(), Question(client));
        if (answer.taken) {
            if (holder) {
                EXPECT_EQ(WithoutTime(program->OutputLine()), Displaced(*holder, 60));
            }
            EXPECT_EQ(WithoutTime(program->OutputLine()), Event("accepted", client));
            EXPECT_EQ(WithoutTime(program->OutputLine()), ReadOf(client, "early", "record"));
            holder = &client;
            continue;
        }
        EXPECT_EQ(WithoutTime(program->OutputLine()), Event("refused", client));
        // Closed with its record unread.
        EXPECT_NE(client.WaitForPeerChange(30000), LoopbackClient::Peer::Open);
        // The client in the slot before the request keeps its place and is still read.
        if (holder) {
            ASSERT_TRUE(SendRecord(*holder, "still", "read"));
            EXPECT_EQ(WithoutTime(program->OutputLine()), ReadOf(*holder, "still", "read"));
        }
    }
}

TEST(ListenConnections, TheEndOfTheAnswersRefusesEveryConnection) {
    std::uint16_t port = 0;
    auto program = StartJson({QStringLiteral("--accept=ask")}, QProcess::nullDevice(), &port);
    ASSERT_NE(port, 0);
    for (int i = 0; i < 2; ++i) {
        LoopbackClient client(port);
        ASSERT_TRUE(client.Connected());
        EXPECT_EQ(WithoutTime(program->OutputLine()), Event("request", client));
        EXPECT_EQ(program->ErrorLine(), Question(client));
        EXPECT_EQ(WithoutTime(program->OutputLine()), Event("refused", client));
    }
}

TEST(ListenConnections, ProgramsRunSideBySideWithoutAGuard) {
    ListenProcess one({QStringLiteral("--port"), QStringLiteral("0")});
    ListenProcess two({QStringLiteral("--port"), QStringLiteral("0")});
    const std::uint16_t portOne = one.ListeningPort();
    const std::uint16_t portTwo = two.ListeningPort();
    EXPECT_NE(portOne, 0);
    EXPECT_NE(portTwo, 0);
    EXPECT_NE(portOne, portTwo);
    EXPECT_TRUE(LoopbackClient(portOne).Connected());
    EXPECT_TRUE(LoopbackClient(portTwo).Connected());
}

}  // namespace
