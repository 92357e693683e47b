#include "net/LocalAddress.h"

#include <gtest/gtest.h>

#include <QHostAddress>
#include <QNetworkInterface>
#include <QProcess>
#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/sockets/WinSockHost.h"
#include "support/FakeHost.h"
#include "support/HelperProcess.h"

namespace {

struct DetectionCase {
    const char* name;
    int startupError;
    std::optional<std::string> hostName;
    std::vector<std::uint32_t> addresses;
    std::optional<DWORD> packed;  // what the address field is set to; none: left alone
    std::string output;           // the bytes on standard output
    bool resolves;                // whether the name is looked up at all
    int stops;                    // clean-ups of the detection's own start-up
};

// Names the case in test output; without it the test framework prints the case's raw bytes,
// unset padding and string buffers included.
void PrintTo(const DetectionCase& c, std::ostream* os) {
    *os << c.name;
}

const std::string kLong154(154, 'h');
const std::string kLong155(155, 'h');

std::string Line(const std::string& dotted) {
    return "\x20\x49\x50\xB5\xD8\xD6\xB7\x3A\x20" + dotted + "\x2F\x6E";
}

class LocalAddressTest : public ::testing::TestWithParam<DetectionCase> {};

TEST_P(LocalAddressTest, FollowsEveryBranch) {
    const DetectionCase& c = GetParam();
    FakeHost host;
    host.startupError = c.startupError;
    host.hostName = c.hostName;
    host.addresses = c.addresses;

    std::vector<DWORD> set;
    DetectLocalAddress([&](DWORD packed) { set.push_back(packed); });

    if (c.packed) {
        EXPECT_EQ(set, std::vector<DWORD>{*c.packed});
    } else {
        EXPECT_TRUE(set.empty());
    }
    EXPECT_EQ(host.standardOutput, c.output);
    EXPECT_EQ(host.requestedVersions, std::vector<std::uint16_t>{0x0002});
    EXPECT_EQ(host.stops, c.stops);
    EXPECT_EQ(host.startupsInForce, 0);
    if (c.resolves) {
        EXPECT_EQ(host.resolvedNames, std::vector<std::string>{*c.hostName});
    } else {
        EXPECT_TRUE(host.resolvedNames.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Branches, LocalAddressTest,
    ::testing::Values(
        DetectionCase{
            "StartupFails", 10091, "box", {FakeHost::Address(10, 0, 0, 1)}, {}, "", false, 0},
        DetectionCase{
            "NoHostName", 0, std::nullopt, {FakeHost::Address(10, 0, 0, 1)}, {}, "", false, 1},
        DetectionCase{"NameFillsBufferWithItsNul",
                      0,
                      kLong154,
                      {FakeHost::Address(10, 1, 2, 3)},
                      0x0A010203,
                      Line("10.1.2.3"),
                      true,
                      1},
        DetectionCase{
            "NameOneByteTooLong", 0, kLong155, {FakeHost::Address(10, 1, 2, 3)}, {}, "", false, 1},
        DetectionCase{"NameDoesNotResolve", 0, "box", {}, {}, "", true, 1},
        DetectionCase{"FirstOfSeveral",
                      0,
                      "box",
                      {FakeHost::Address(10, 9, 8, 7), FakeHost::Address(192, 168, 1, 20)},
                      0x0A090807,
                      Line("10.9.8.7"),
                      true,
                      1},
        DetectionCase{"Loopback",
                      0,
                      "box",
                      {FakeHost::Address(127, 0, 0, 1)},
                      0x7F000001,
                      Line("127.0.0.1"),
                      true,
                      1},
        DetectionCase{"NetworkAddress",
                      0,
                      "box",
                      {FakeHost::Address(192, 168, 1, 20)},
                      0xC0A80114,
                      Line("192.168.1.20"),
                      true,
                      1},
        DetectionCase{"HighBytes",
                      0,
                      "box",
                      {FakeHost::Address(255, 254, 0, 9)},
                      0xFFFE0009,
                      Line("255.254.0.9"),
                      true,
                      1}),
    [](const ::testing::TestParamInfo<DetectionCase>& info) { return info.param.name; });

TEST(LocalAddress, ANameOnLoopbackOnlyGivesTheFirstInterfaceThatIsUp) {
    struct Case {
        const char* name;
        std::vector<CHost::InterfaceAddress> interfaces;
        DWORD packed;
        std::string output;
    };
    const Case cases[] = {
        {"an interface up after loopback and one down",
         {{FakeHost::Address(127, 0, 0, 1), true, true},
          {FakeHost::Address(10, 0, 0, 5), false, false},
          {FakeHost::Address(192, 168, 1, 20), true, false},
          {FakeHost::Address(10, 9, 8, 7), true, false}},
         0xC0A80114,
         Line("192.168.1.20")},
        {"loopback alone",
         {{FakeHost::Address(127, 0, 0, 1), true, true}},
         0x7F000101,
         Line("127.0.1.1")},
    };
    for (const Case& c : cases) {
        FakeHost host;
        host.hostName = "box";
        host.addresses = {FakeHost::Address(127, 0, 1, 1)};
        host.interfaces = c.interfaces;
        std::vector<DWORD> set;
        DetectLocalAddress([&](DWORD packed) { set.push_back(packed); });
        EXPECT_EQ(set, std::vector<DWORD>{c.packed}) << c.name;
        EXPECT_EQ(host.standardOutput, c.output) << c.name;
        EXPECT_EQ(host.startupsInForce, 0) << c.name;
    }
}

TEST(LocalAddress, WritesTheExactBytesWithoutLineEnd) {
    FakeHost host;
    host.addresses = {FakeHost::Address(192, 168, 1, 20)};
    DetectLocalAddress([](DWORD) {});
    const std::vector<unsigned char> expected = {0x20, 0x49, 0x50, 0xB5, 0xD8, 0xD6, 0xB7, 0x3A,
                                                 0x20, '1',  '9',  '2',  '.',  '1',  '6',  '8',
                                                 '.',  '1',  '.',  '2',  '0',  0x2F, 0x6E};
    EXPECT_EQ(std::vector<unsigned char>(host.standardOutput.begin(), host.standardOutput.end()),
              expected);
}

TEST(LocalAddress, LeavesTheApplicationsStartupInForce) {
    FakeHost host;
    host.addresses = {FakeHost::Address(127, 0, 0, 1)};
    WSADATA data;
    ASSERT_EQ(WSAStartup(0x0101, &data), 0);
    DetectLocalAddress([](DWORD) {});
    EXPECT_EQ(host.startupsInForce, 1);
    EXPECT_EQ(WSACleanup(), 0);
    EXPECT_EQ(WSACleanup(), SOCKET_ERROR);
    EXPECT_EQ(host.startupsInForce, 0);
}

// The first IPv4 address of the first interface, by index, that is up and not loopback, read
// the toolkit's way (netlink) rather than the program's (getifaddrs); empty when there is none.
QString FirstInterfaceAddress() {
    QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    std::ranges::stable_sort(interfaces, {}, &QNetworkInterface::index);
    for (const QNetworkInterface& interface : interfaces) {
        if (!(interface.flags() & QNetworkInterface::IsUp) ||
            (interface.flags() & QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry& entry : interface.addressEntries()) {
            const QHostAddress ip = entry.ip();
            if (ip.protocol() == QAbstractSocket::IPv4Protocol && !ip.isLoopback())
                return ip.toString();
        }
    }
    return {};
}

// The real host, with a hosts file of the test's own mounted privately in a helper process.
TEST(LocalAddressOnThisMachine, FollowsTheHostsFileAsAUsersMachineHasIt) {
    const QString interfaceAddress = FirstInterfaceAddress();
    struct Case {
        const char* name;
        const char* hostsFile;
        QString field;  // "none": left at 127.0.0.1, nothing written
    };
    const Case cases[] = {
        {"Debian's",
         "127.0.0.1\tlocalhost\n127.0.1.1\ttarnwick-hosts-test.example\ttarnwick-hosts-test\n",
         interfaceAddress.isEmpty() ? u"127.0.1.1"_qs : interfaceAddress},
        {"a network address", "127.0.0.1 localhost\n192.168.1.20 tarnwick-hosts-test\n",
         u"192.168.1.20"_qs},
        {"without the host's name", "127.0.0.1 localhost\n", u"none"_qs},
    };
    RecordProperty("first_interface_address", interfaceAddress.toStdString());
    for (const Case& c : cases) {
        QProcess helper;
        helper.start(HelperPath(u"HostsFileLookup"_qs),
                     {u"tarnwick-hosts-test"_qs, QString::fromUtf8(c.hostsFile)});
        ASSERT_TRUE(helper.waitForStarted()) << c.name;
        ASSERT_TRUE(WaitForEnd(helper)) << c.name;
        const QString errors = QString::fromUtf8(helper.readAllStandardError()).trimmed();
        if (helper.exitCode() == 77) GTEST_SKIP() << errors.toStdString();
        ASSERT_EQ(helper.exitStatus(), QProcess::NormalExit) << c.name;
        ASSERT_EQ(helper.exitCode(), 0) << c.name << ": " << errors.toStdString();
        EXPECT_EQ(errors, u"field "_qs + c.field) << c.name;
        const QByteArray output = helper.readAllStandardOutput();
        EXPECT_EQ(output.toStdString(), c.field == u"none"_qs ? "" : Line(c.field.toStdString()))
            << c.name;
    }
}

}  // namespace
