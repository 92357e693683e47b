/*
 * Checks the Winsock-style calls for address text, host names and startup counting against a
 * scripted machine. A test creates a FakeHost, sets its fields and then calls the function, which
 * takes no host argument, so the fake has to be alive and filled in before the call. The address
 * conversions need no such object and run on fixed tables or literals. Addresses are compared as
 * 32-bit values in network byte order, which is how FakeHost::Address builds them.
 */
#include "platform/sockets/WinSockHost.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "support/FakeHost.h"

namespace {

struct ParseCase {
    const char* text;
    std::uint32_t hostOrder;  // the address with its first byte most significant
};

TEST(WinSockHost, InetAddrReadsTheDotNotation) {
    const ParseCase cases[] = {
        {"127.0.0.1", 0x7F000001},
        {"192.168.1.20", 0xC0A80114},
        {"0.0.0.0", 0x00000000},
        {"255.255.255.254", 0xFFFFFFFE},
        {"10.1.258", 0x0A010102},     // the last part fills the remaining two bytes
        {"10.65536", 0x0A010000},     // ... or three
        {"3232235796", 0xC0A80114},   // one number is the whole address
        {"0x7f.0.0.01", 0x7F000001},  // hexadecimal and octal parts
        {"010.0X0A.0.0", 0x080A0000},
        {"", winsock::kAddressNone},
        {"1.2.3.4.5", winsock::kAddressNone},
        {"256.0.0.1", winsock::kAddressNone},
        {"1.2.65536", winsock::kAddressNone},
        {"1..2.3", winsock::kAddressNone},
        {"1.2.3.", winsock::kAddressNone},
        {" 1.2.3.4", winsock::kAddressNone},
        {"1.2.3.4x", winsock::kAddressNone},
        {"-1.2.3.4", winsock::kAddressNone},
        {"08.1.1.1", winsock::kAddressNone},  // 8 is no octal digit
        {"0x.1.1.1", winsock::kAddressNone},
        {"4294967296", winsock::kAddressNone},
    };
    for (const ParseCase& c : cases) {
        // The table is written in host order, but inet_addr answers in network order, hence the
        // htonl. On a little-endian machine 0x7F000001 is compared as 0x0100007F.
        EXPECT_EQ(winsock::inet_addr(c.text), winsock::htonl(c.hostOrder)) << '"' << c.text << '"';
    }
    EXPECT_EQ(winsock::inet_addr(nullptr), winsock::kAddressNone);
}

TEST(WinSockHost, InetNtoaWritesTheBytesInOrder) {
    EXPECT_STREQ(winsock::inet_ntoa({FakeHost::Address(192, 168, 1, 20)}), "192.168.1.20");
    EXPECT_STREQ(winsock::inet_ntoa({FakeHost::Address(255, 0, 10, 255)}), "255.0.10.255");
    // Ties the two ways the tests spell an address together: the most significant byte of the
    // host-order number is the first part of the dotted text.
    EXPECT_EQ(winsock::htonl(0x01020304), FakeHost::Address(1, 2, 3, 4));
}

TEST(WinSockHost, GetHostNameNeedsRoomForTheNul) {
    FakeHost host;
    host.hostName = "abcd";
    char buffer[8];
    // The filler makes a write by the failing call visible. "abcd" takes five bytes with its NUL,
    // so a size of 4 must fail and leave the first byte alone, and 5 is the smallest that works.
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(winsock::gethostname(buffer, 4), SOCKET_ERROR);
    EXPECT_EQ(buffer[0], 'x');
    EXPECT_EQ(winsock::gethostname(buffer, 5), 0);
    EXPECT_STREQ(buffer, "abcd");
    // Eight bytes would be enough, so this failure can only come from the host having no name to
    // give.
    host.hostName.reset();
    EXPECT_EQ(winsock::gethostname(buffer, 8), SOCKET_ERROR);
}

TEST(WinSockHost, GetHostByNameListsEveryAddress) {
    FakeHost host;
    host.addresses = {FakeHost::Address(10, 0, 0, 1), FakeHost::Address(10, 0, 0, 2)};
    const winsock::hostent* entry = winsock::gethostbyname("box");
    ASSERT_NE(entry, nullptr);
    EXPECT_STREQ(entry->h_name, "box");
    EXPECT_EQ(entry->h_addrtype, winsock::kAddressFamilyIPv4);
    EXPECT_EQ(entry->h_length, 4);
    // Callers walk the alias list up to its null pointer, so having no aliases means an empty list
    // and not a null one.
    ASSERT_NE(entry->h_aliases, nullptr);
    EXPECT_EQ(entry->h_aliases[0], nullptr);
    for (int i = 0; i < 2; ++i) {
        ASSERT_NE(entry->h_addr_list[i], nullptr);
        std::uint32_t address;
        // The list holds char pointers with no promise of alignment for a 32-bit read, so the
        // bytes are copied out.
        std::memcpy(&address, entry->h_addr_list[i], sizeof address);
        EXPECT_EQ(address, host.addresses[i]);
    }
    EXPECT_EQ(entry->h_addr_list[2], nullptr);

    host.addresses.clear();
    EXPECT_EQ(winsock::gethostbyname("box"), nullptr);
    EXPECT_EQ(winsock::gethostbyname(nullptr), nullptr);
}

// Needs a non-null entry whose list ends in a null pointer. The order is kept, so comparing the
// result also checks the order of the addresses.
std::vector<std::uint32_t> ListedAddresses(const winsock::hostent* entry) {
    std::vector<std::uint32_t> addresses;
    for (char** item = entry->h_addr_list; *item; ++item) {
        std::uint32_t address;
        std::memcpy(&address, *item, sizeof address);
        addresses.push_back(address);
    }
    return addresses;
}

// kMachine copies these values, and objects at namespace scope are initialised in order of
// definition, so they have to stay above it.
const std::uint32_t kLoopback = FakeHost::Address(127, 0, 0, 1);
const std::uint32_t kDebianHostsLoopback = FakeHost::Address(127, 0, 1, 1);
const std::uint32_t kWired = FakeHost::Address(192, 168, 1, 20);
const std::uint32_t kWiredAlias = FakeHost::Address(192, 168, 1, 21);
const std::uint32_t kWireless = FakeHost::Address(10, 0, 0, 5);
const std::uint32_t kTunnel = FakeHost::Address(172, 16, 0, 9);

// A machine as the system lists it: loopback first, a wired interface with two addresses, a
// wireless one that is down, a tunnel, and an interface that is up and not flagged loopback but
// carries a loopback address.
const std::vector<CHost::InterfaceAddress> kMachine = {
    {kLoopback, true, true},    {kWired, true, false},
    {kWiredAlias, true, false}, {kWireless, false, false},
    {kTunnel, true, false},     {FakeHost::Address(127, 0, 0, 2), true, false},
};

TEST(WinSockHost, TheOwnNameResolvingToLoopbackOnlyGivesTheInterfacesThatAreUp) {
    struct Case {
        const char* name;
        std::optional<std::string> hostName;
        const char* asked;
        std::vector<std::uint32_t> resolved;
        std::vector<CHost::InterfaceAddress> interfaces;
        std::vector<std::uint32_t> listed;  // empty: no entry
    };
    const std::vector<std::uint32_t> upInterfaces = {kWired, kWiredAlias, kTunnel};
    const Case cases[] = {
        {"Debian's hosts file", "box", "box", {kDebianHostsLoopback}, kMachine, upInterfaces},
        {"the name in other case", "Box", "bOX", {kDebianHostsLoopback}, kMachine, upInterfaces},
        {"loopback addresses only",
         "box",
         "box",
         {kDebianHostsLoopback, kLoopback},
         kMachine,
         upInterfaces},
        {"a network address first", "box", "box", {kWireless}, kMachine, {kWireless}},
        {"loopback before a network address",
         "box",
         "box",
         {kDebianHostsLoopback, kWireless},
         kMachine,
         {kDebianHostsLoopback, kWireless}},
        {"another name", "box", "localhost", {kLoopback}, kMachine, {kLoopback}},
        {"a longer name", "box", "box2", {kLoopback}, kMachine, {kLoopback}},
        {"the host's name unknown", std::nullopt, "box", {kLoopback}, kMachine, {kLoopback}},
        {"no interface up but loopback",
         "box",
         "box",
         {kDebianHostsLoopback},
         {{kLoopback, true, true}, {kWireless, false, false}},
         {kDebianHostsLoopback}},
        {"no interface list", "box", "box", {kDebianHostsLoopback}, {}, {kDebianHostsLoopback}},
        {"no answer", "box", "box", {}, kMachine, {}},
    };
    for (const Case& c : cases) {
        // A new host for each case, so no name, address or interface carries over from the one
        // before.
        FakeHost host;
        host.hostName = c.hostName;
        host.addresses = c.resolved;
        host.interfaces = c.interfaces;
        const winsock::hostent* entry = winsock::gethostbyname(c.asked);
        if (c.listed.empty()) {
            EXPECT_EQ(entry, nullptr) << c.name;
            continue;
        }
        ASSERT_NE(entry, nullptr) << c.name;
        EXPECT_EQ(ListedAddresses(entry), c.listed) << c.name;
        // The entry carries the name as the caller spelled it, "bOX" and not the host's "Box".
        EXPECT_STREQ(entry->h_name, c.asked) << c.name;
    }
}

TEST(WinSockHost, StartupsAreCounted) {
    FakeHost host;
    WSADATA data;
    EXPECT_EQ(WSACleanup(), SOCKET_ERROR);
    EXPECT_EQ(host.stops, 0);
    ASSERT_EQ(WSAStartup(0x0101, &data), 0);
    EXPECT_EQ(data.wVersion, 0x0101);
    ASSERT_EQ(WSAStartup(0x0002, nullptr), 0);
    // A failed startup returns the host's error and adds nothing to the count. Two startups are in
    // force here, so two cleanups succeed and the third fails.
    host.startupError = 10091;
    EXPECT_EQ(WSAStartup(0x0002, &data), 10091);
    EXPECT_EQ(WSACleanup(), 0);
    EXPECT_EQ(WSACleanup(), 0);
    EXPECT_EQ(WSACleanup(), SOCKET_ERROR);
    // Each successful cleanup reaches the host, not just the last one, and the refused ones do
    // not.
    EXPECT_EQ(host.stops, 2);
    EXPECT_EQ(host.startupsInForce, 0);
}

}  // namespace
