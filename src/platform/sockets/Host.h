#pragma once
// The seam to the host: the host's name and its IPv4 addresses, the addresses of its network
// interfaces, and standard output. The default is the real host; tests substitute a fake to reach
// every branch.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class Host {
public:
    // One IPv4 address of one of the host's network interfaces.
    struct InterfaceAddress {
        std::uint32_t address = 0;  // network byte order
        bool up = false;            // the interface is up
        bool loopback = false;      // the interface is a loopback interface
    };

    virtual ~Host() = default;
    // The host's name, or nothing when it cannot be had.
    virtual std::optional<std::string> HostName() = 0;
    // The IPv4 addresses `name` resolves to, in network byte order, in the resolver's order; an
    // empty list when it does not resolve.
    virtual std::vector<std::uint32_t> ResolveIPv4(const std::string& name) = 0;
    // Every IPv4 address of every network interface, up or not, in interface order (by index)
    // and, within one interface, in the system's order; empty when the list cannot be had.
    virtual std::vector<InterfaceAddress> InterfaceAddressesIPv4() = 0;
    // Writes bytes to standard output and flushes them at once, to a terminal, a file or a
    // pipe alike: a script that starts the window reads what it wrote while the window runs.
    virtual void WriteStandardOutput(const void* bytes, std::size_t count) = 0;
};

// The host now in use: the real one unless a test has installed another.
Host& CurrentHost();
// The real host, whichever is installed.
Host& SystemHost();
// Installs `host` (not owned) in place of the real one; nullptr restores the real one.
void SetCurrentHost(Host* host);
