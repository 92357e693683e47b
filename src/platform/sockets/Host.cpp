#include "platform/sockets/Host.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

namespace {

class RealHost final : public CHost {
public:
    // POSIX sockets need no start-up.
    int StartSockets(std::uint16_t) override { return 0; }
    void StopSockets() override {}

    std::optional<std::string> HostName() override {
        char name[256] = {};
        if (gethostname(name, sizeof name - 1) != 0) return std::nullopt;
        return std::string(name);
    }

    std::vector<std::uint32_t> ResolveIPv4(const std::string& name) override {
        addrinfo hints{};
        hints.ai_family = AF_INET;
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

    void WriteStandardOutput(const void* bytes, std::size_t count) override {
        std::fwrite(bytes, 1, count, stdout);
    }
};

CHost* g_installedHost = nullptr;

}  // namespace

CHost& CurrentHost() {
    static RealHost realHost;
    return g_installedHost ? *g_installedHost : realHost;
}

void SetCurrentHost(CHost* host) {
    g_installedHost = host;
}
