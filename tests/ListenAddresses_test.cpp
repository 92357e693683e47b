// tarnwick-listen on IPv6 and on localhost, with real clients on ::1 and 127.0.0.1: what it says
// it listens on, the peers it names, and the one client slot that both addresses of localhost
// feed.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/EventTimes.h"
#include "support/ListenProcess.h"
#include "support/LoopbackClient.h"
#include "support/ReferenceDisplayText.h"

namespace {

std::string PeerOf(const LoopbackClient& client, const std::string& address) {
    const std::string port = std::to_string(client.LocalPort());
    return address.find(':') == std::string::npos ? address + ":" + port
                                                  : "[" + address + "]:" + port;
}

std::string Event(const char* name, const std::string& peer) {
    return std::string(R"({"event":")") + name + R"(","peer":")" + peer + "\"}";
}

std::string AliceRead(const std::string& peer) {
    return R"({"event":"read","peer":")" + peer +
           R"(","bytes":52,"first":"alice","second":"hello","text":"alice:hello",)"
           R"("second_ended":true,"after_end":0})";
}

// Each address given is listened on as it says, and each listening socket has its line on
// standard error and its object on standard output, with the one port. A client on ::1 is read
// and named in brackets; on localhost a client of either family takes the one slot from the
// other, exactly as a second client on one address does.
TEST(ListenAddresses, AClientOnIPv6LoopbackIsReadWithTheIPv6AddressAndWithLocalhost) {
    if (!HasIPv6Loopback()) GTEST_SKIP() << "this host has no IPv6 loopback address";
    const struct {
        const char* address;
        std::vector<std::string> listening;  // the addresses, as JSON gives them
        std::vector<const char*> clients;    // in the order they connect
    } cases[] = {
        {"::1", {"::1"}, {"::1"}},
        {"localhost", {"127.0.0.1", "::1"}, {"::1", "127.0.0.1", "::1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        ListenProcess program({QStringLiteral("--address"), QString::fromLatin1(c.address),
                               QStringLiteral("--port"), QStringLiteral("0"),
                               QStringLiteral("--accept=all"), QStringLiteral("--json")});
        const std::uint16_t port = program.ListeningPort();
        ASSERT_NE(port, 0);
        const std::string portText = std::to_string(port);
        for (std::size_t i = 1; i < c.listening.size(); ++i)
            EXPECT_EQ(program.ErrorLine(),
                      "listening on " + (c.listening[i].find(':') == std::string::npos
                                             ? c.listening[i] + ":" + portText
                                             : "[" + c.listening[i] + "]:" + portText));
        for (const std::string& address : c.listening)
            EXPECT_EQ(
                WithoutTime(program.OutputLine()),
                R"({"event":"listening","address":")" + address + R"(","port":)" + portText + "}");

        std::vector<std::unique_ptr<LoopbackClient>> clients;
        std::string held;
        for (const char* address : c.clients) {
            clients.push_back(std::make_unique<LoopbackClient>(port, address));
            LoopbackClient& client = *clients.back();
            ASSERT_TRUE(client.Connected()) << address;
            const std::string peer = PeerOf(client, address);
            EXPECT_EQ(WithoutTime(program.OutputLine()), Event("request", peer));
            if (!held.empty()) {
                EXPECT_EQ(WithoutTime(program.OutputLine()),
                          R"({"event":"displaced","peer":")" + held + R"(","unread":0})");
            }
            EXPECT_EQ(WithoutTime(program.OutputLine()), Event("accepted", peer));
            ASSERT_TRUE(client.Send(RecordBytes(u"alice", u"hello")));
            EXPECT_EQ(WithoutTime(program.OutputLine()), AliceRead(peer));
            held = peer;
        }
    }
}

// :: and 0.0.0.0 are each every interface of their own family only: a client of the other
// family finds nothing listening.
TEST(ListenAddresses, EveryInterfaceIsEveryInterfaceOfOneFamily) {
    if (!HasIPv6Loopback()) GTEST_SKIP() << "this host has no IPv6 loopback address";
    const struct {
        const char* address;
        const char* taken;
        const char* refused;
    } cases[] = {
        {"::", "::1", "127.0.0.1"},
        {"0.0.0.0", "127.0.0.1", "::1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        ListenProcess program({QStringLiteral("--address"), QString::fromLatin1(c.address),
                               QStringLiteral("--port"), QStringLiteral("0"),
                               QStringLiteral("--accept=all")});
        const std::uint16_t port = program.ListeningPort();
        ASSERT_NE(port, 0);
        EXPECT_FALSE(LoopbackClient(port, c.refused).Connected());
        LoopbackClient client(port, c.taken);
        ASSERT_TRUE(client.Connected());
        EXPECT_EQ(program.ErrorLine(), "request from " + PeerOf(client, c.taken));
        EXPECT_EQ(program.ErrorLine(), "accepted " + PeerOf(client, c.taken));
    }
}

}  // namespace
