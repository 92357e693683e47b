// tarnwick-listen's connections, with real clients on 127.0.0.1: the one client slot and its
// displacement, connections taken or refused through a pseudo-terminal, and the end of the
// connection in the slot.

#include <gtest/gtest.h>

#include <QProcess>
#include <memory>
#include <string>
#include <vector>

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

TEST(ListenConnections, ANewClientTakesTheSlotAndTheOneBeforeIsNeverReadAgain) {
    std::uint16_t port = 0;
    auto program = StartJson({QStringLiteral("--accept=all")}, {}, &port);
    ASSERT_NE(port, 0);
    LoopbackClient first(port);
    ASSERT_TRUE(first.Connected());
    EXPECT_EQ(program->OutputLine(), Event("request", first));
    EXPECT_EQ(program->OutputLine(), Event("accepted", first));
    ASSERT_TRUE(SendRecord(first, "alice", "hello"));
    EXPECT_EQ(program->OutputLine(), ReadOf(first, "alice", "hello"));

    LoopbackClient second(port);
    ASSERT_TRUE(second.Connected());
    EXPECT_EQ(program->OutputLine(), Event("request", second));
    EXPECT_EQ(program->OutputLine(), Event("accepted", second));
    // The first client's record and its end come before the second's record, and neither shows.
    ASSERT_TRUE(SendRecord(first, "carol", "unread"));
    first.ShutdownSending();
    ASSERT_TRUE(SendRecord(second, "bob", "world"));
    EXPECT_EQ(program->OutputLine(), ReadOf(second, "bob", "world"));
    second.ShutdownSending();
    EXPECT_EQ(program->OutputLine(), Event("closed", second));
    // The displaced connection is left open: the program never closes it.
    EXPECT_EQ(first.PeerState(), LoopbackClient::Peer::Open);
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
        EXPECT_EQ(program->OutputLine(), read);
        EXPECT_EQ(program->OutputLine(), closed);
    }
}

TEST(ListenConnections, OnATerminalEachConnectionIsTakenOnlyWhenTheAnswerSaysSo) {
    Pseudoterminal terminal;
    ASSERT_TRUE(terminal.IsOpen());
    std::uint16_t port = 0;
    // No --accept: standard input is a terminal, so the program asks.
    auto program = StartJson({}, terminal.DeviceName(), &port);
    ASSERT_NE(port, 0);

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
        EXPECT_EQ(program->OutputLine(), Event("request", client));
        ASSERT_TRUE(SendRecord(client, "early", "record"));
        ASSERT_TRUE(terminal.Type(answer.typed));
        for (int i = 0; i < answer.questions; ++i)
            EXPECT_EQ(program->ErrorLine(), Question(client));
        if (answer.taken) {
            EXPECT_EQ(program->OutputLine(), Event("accepted", client));
            EXPECT_EQ(program->OutputLine(), ReadOf(client, "early", "record"));
            holder = &client;
            continue;
        }
        EXPECT_EQ(program->OutputLine(), Event("refused", client));
        // Closed with its record unread.
        EXPECT_NE(client.WaitForPeerChange(30000), LoopbackClient::Peer::Open);
        // The client in the slot before the request keeps its place and is still read.
        if (holder) {
            ASSERT_TRUE(SendRecord(*holder, "still", "read"));
            EXPECT_EQ(program->OutputLine(), ReadOf(*holder, "still", "read"));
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
        EXPECT_EQ(program->OutputLine(), Event("request", client));
        EXPECT_EQ(program->ErrorLine(), Question(client));
        EXPECT_EQ(program->OutputLine(), Event("refused", client));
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
