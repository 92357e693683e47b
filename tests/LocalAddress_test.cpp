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

#include "support/FakeHost.h"
#include "support/HelperProcess.h"

namespace {

std::string Line(const std::string& dotted) {
    return "\x20\x49\x50\xB5\xD8\xD6\xB7\x3A\x20" + dotted + "\x2F\x6E";
}

const std::uint32_t kLoopback = FakeHost::Address(127, 0, 0, 1);
const std::uint32_t kDebianHostsLoopback = FakeHost::Address(127, 0, 1, 1);
const std::uint32_t kWired = FakeHost::Address(192, 168, 1, 20);
const std::uint32_t kWiredAlias = FakeHost::Address(192, 168, 1, 21);
const std::uint32_t kWireless = FakeHost::Address(10, 0, 0, 5);
const std::uint32_t kTunnel = FakeHost::Address(172, 16, 0, 9);

// A machine as the system lists it: loopback first, a wireless interface that is down, a wired
// one with two addresses, a tunnel, and an interface that is up and not flagged loopback but
// carries a loopback address.
const std::vector<Host::InterfaceAddress> kMachine = {
    {kLoopback, true, true}, {kWireless, false, false},
    {kWired, true, false},   {kWiredAlias, true, false},
    {kTunnel, true, false},  {FakeHost::Address(127, 0, 0, 2), true, false},
};

struct DetectionCase {
    const char* name;
    std::optional<std::string> hostName;
    std::vector<std::uint32_t> resolved;
    std::vector<Host::InterfaceAddress> interfaces;
    std::optional<std::uint32_t> packed;  // what the address field is set to; none: left alone
    std::string output;                   // the bytes on standard output
};

// Names the case in test output; without it the test framework prints the case's raw bytes.
void PrintTo(const DetectionCase& c, std::ostream* os) {
    *os << c.name;
}

class LocalAddressTest : public ::testing::TestWithParam<DetectionCase> {};

TEST_P(LocalAddressTest, FollowsEveryBranch) {
    const DetectionCase& c = GetParam();
    FakeHost host;
    host.hostName = c.hostName;
    host.addresses = c.resolved;
    host.interfaces = c.interfaces;

    std::vector<std::uint32_t> set;
    DetectLocalAddress([&](std::uint32_t packed) { set.push_back(packed); });

    if (c.packed) {
        EXPECT_EQ(set, std::vector<std::uint32_t>{*c.packed});
    } else {
        EXPECT_TRUE(set.empty());
    }
    EXPECT_EQ(host.standardOutput, c.output);
    if (c.hostName) {
        EXPECT_EQ(host.resolvedNames, std::vector<std::string>{*c.hostName});
    } else {
        EXPECT_TRUE(host.resolvedNames.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Branches, LocalAddressTest,
    ::testing::Values(
        DetectionCase{"NoHostName", std::nullopt, {kWired}, kMachine, {}, ""},
        DetectionCase{"NameDoesNotResolve", "box", {}, kMachine, {}, ""},
        DetectionCase{
            "FirstOfSeveral", "box", {kTunnel, kWired}, kMachine, 0xAC100009, Line("172.16.0.9")},
        DetectionCase{"HighBytes",
                      "box",
                      {FakeHost::Address(255, 254, 0, 9)},
                      {},
                      0xFFFE0009,
                      Line("255.254.0.9")},
        // Resolved to loopback alone: the first address of an interface that is up and not
        // loopback, by interface order.
        DetectionCase{"DebiansHostsFile",
                      "box",
                      {kDebianHostsLoopback},
                      kMachine,
                      0xC0A80114,
                      Line("192.168.1.20")},
        DetectionCase{"LoopbackAddressesOnly",
                      "box",
                      {kDebianHostsLoopback, kLoopback},
                      kMachine,
                      0xC0A80114,
                      Line("192.168.1.20")},
        DetectionCase{"LoopbackBeforeANetworkAddress",
                      "box",
                      {kDebianHostsLoopback, kWireless},
                      kMachine,
                      0x7F000101,
                      Line("127.0.1.1")},
        DetectionCase{"NoInterfaceUpButLoopback",
                      "box",
                      {kDebianHostsLoopback},
                      {{kLoopback, true, true}, {kWireless, false, false}},
                      0x7F000101,
                      Line("127.0.1.1")},
        DetectionCase{"NoInterfaceList", "box", {kLoopback}, {}, 0x7F000001, Line("127.0.0.1")}),
    [](const ::testing::TestParamInfo<DetectionCase>& info) { return info.param.name; });

TEST(LocalAddress, WritesTheExactBytesWithoutLineEnd) {
    FakeHost host;
    host.addresses = {FakeHost::Address(192, 168, 1, 20)};
    DetectLocalAddress([](std::uint32_t) {});
    const std::vector<unsigned char> expected = {0x20, 0x49, 0x50, 0xB5, 0xD8, 0xD6, 0xB7, 0x3A,
                                                 0x20, '1',  '9',  '2',  '.',  '1',  '6',  '8',
                                                 '.',  '1',  '.',  '2',  '0',  0x2F, 0x6E};
    EXPECT_EQ(std::vector<unsigned char>(host.standardOutput.begin(), host.standardOutput.end()),
              expected);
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
