#pragma once
// A host for tests: a chosen host name,
// address list and interface list, and standard output captured in a string. Installed for its
// lifetime.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/sockets/Host.h"

class FakeHost final : public Host {
public:
    FakeHost() { SetCurrentHost(this); }
    ~FakeHost() override { SetCurrentHost(nullptr); }
    FakeHost(const FakeHost&) = delete;
    FakeHost& operator=(const FakeHost&) = delete;

    std::optional<std::string> HostName() override;
    std::vector<std::uint32_t> ResolveIPv4(const std::string& name) override;
    std::vector<InterfaceAddress> InterfaceAddressesIPv4() override;
    void WriteStandardOutput(const void* bytes, std::size_t count) override;

    // An IPv4 address in network byte order from its four numbers, first number first.
    static std::uint32_t Address(int a, int b, int c, int d);

    // What the host answers.
    std::optional<std::string> hostName = std::string("tarnwick-test-host");
    std::vector<std::uint32_t> addresses;  // what every name resolves to
    std::vector<InterfaceAddress> interfaces;
    bool passStandardOutput = false;  // also write standard output as the real host does

    // What the host was asked.
    std::vector<std::string> resolvedNames;
    int interfaceListings = 0;
    std::string standardOutput;
};
