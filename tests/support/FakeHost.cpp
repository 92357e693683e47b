/*
 * Answers host queries from fields that a test sets, and records the questions and the output for
 * the test to check.
 */
#include "support/FakeHost.h"

#include <cstring>

std::optional<std::string> FakeHost::HostName() {
    return hostName;
}

std::vector<std::uint32_t> FakeHost::ResolveIPv4(const std::string& name) {
    resolvedNames.push_back(name);
    return addresses;
}

std::vector<Host::InterfaceAddress> FakeHost::InterfaceAddressesIPv4() {
    ++interfaceListings;
    return interfaces;
}

void FakeHost::WriteStandardOutput(const void* bytes, std::size_t count) {
    standardOutput.append(static_cast<const char*>(bytes), count);
    // Goes past the current host, which is this object while it is installed.
    if (passStandardOutput) SystemHost().WriteStandardOutput(bytes, count);
}

std::uint32_t FakeHost::Address(int a, int b, int c, int d) {
    const unsigned char bytes[4] = {static_cast<unsigned char>(a), static_cast<unsigned char>(b),
                                    static_cast<unsigned char>(c), static_cast<unsigned char>(d)};
    std::uint32_t address;
    static_assert(sizeof address == sizeof bytes);
    std::memcpy(&address, bytes, sizeof address);
    return address;
}
