/*
 * Answers questions about the host through the C library and turns each failure into an empty
 * result, so callers see no error codes. Callers reach it through CurrentHost, which looks up the
 * installed pointer on each call and falls back to one shared real host. The pointer is a plain
 * global without a lock, and an installed host must stay alive until it is replaced.
 */
#include "platform/sockets/Host.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <utility>

namespace {

class RealHost final : public Host {
public:
    std::optional<std::string> HostName() override {
        // The zeroed last byte is never offered to gethostname, so the name ends in a null even if
        // it was cut short.
        char name[256] = {};
        if (gethostname(name, sizeof name - 1) != 0) return std::nullopt;
        return std::string(name);
    }

    std::vector<std::uint32_t> ResolveIPv4(const std::string& name) override {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        // Without a socket type, getaddrinfo would list the same address once for each type.
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        std::vector<std::uint32_t> addresses;
        if (getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0) return addresses;
        std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> owner(found, freeaddrinfo);
        for (const addrinfo* entry = found; entry; entry = entry->ai_next) {
            const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ai_addr);
            addresses.push_back(address->sin_addr.s_addr);
        }
        return addresses;
    }

    std::vector<InterfaceAddress> InterfaceAddressesIPv4() override {
        ifaddrs* found = nullptr;
        if (getifaddrs(&found) != 0) return {};
        std::unique_ptr<ifaddrs, decltype(&freeifaddrs)> owner(found, freeifaddrs);
        // getifaddrs lists addresses in the order the kernel reports them, which need not be the
        // interfaces' order.
        std::vector<std::pair<unsigned, InterfaceAddress>> indexed;
        for (const ifaddrs* entry = found; entry; entry = entry->ifa_next) {
            // An interface without an address has a null ifa_addr, so that test must come before
            // the family is read.
            if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET) continue;
            const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
            indexed.push_back({if_nametoindex(entry->ifa_name),
                               {address->sin_addr.s_addr, (entry->ifa_flags & IFF_UP) != 0,
                                (entry->ifa_flags & IFF_LOOPBACK) != 0}});
        }
        // Stability keeps the system's order within an interface: indexes 2, 1, 2 with addresses
        // A, B, C come out as B, A, C.
        std::stable_sort(indexed.begin(), indexed.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<InterfaceAddress> addresses;
        for (const auto& [index, address] : indexed) addresses.push_back(address);
        return addresses;
    }

    void WriteStandardOutput(const void* bytes, std::size_t count) override {
        std::fwrite(bytes, 1, count, stdout);
        // The line has no line end, and a file or a pipe is fully buffered: without a flush it
        // would reach its reader only when the program ends.
        std::fflush(stdout);
    }
};

Host* g_installedHost = nullptr;

}  // namespace

Host& SystemHost() {
    // Built on the first call, so it is ready even for callers that run during static
    // initialization.
    static RealHost realHost;
    return realHost;
}

Host& CurrentHost() {
    return g_installedHost ? *g_installedHost : SystemHost();
}

void SetCurrentHost(Host* host) {
    g_installedHost = host;
}
