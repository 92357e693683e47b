#include "net/LocalAddress.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/sockets/Host.h"

namespace {

// " IP地址: " in code page 936, then the address, then a slash and an n: the line carries no
// line end, and it is left in the stream's buffer.
constexpr char kLinePrefix[] = "\x20\x49\x50\xB5\xD8\xD6\xB7\x3A\x20";
constexpr char kLineSuffix[] = "\x2F\x6E";

bool IsLoopback(std::uint32_t networkOrder) {
    return (ntohl(networkOrder) >> 24) == 127;
}

// The host's own addresses, in network byte order, as its name `name` resolves.
std::vector<std::uint32_t> OwnAddresses(const std::string& name) {
    Host& host = CurrentHost();
    std::vector<std::uint32_t> resolved = host.ResolveIPv4(name);
    if (resolved.empty() || !std::ranges::all_of(resolved, IsLoopback)) return resolved;
    std::vector<std::uint32_t> interfaces;
    for (const Host::InterfaceAddress& entry : host.InterfaceAddressesIPv4())
        if (entry.up && !entry.loopback && !IsLoopback(entry.address))
            interfaces.push_back(entry.address);
    return interfaces.empty() ? resolved : interfaces;
}

void WriteDiagnosticLine(const char* dottedAddress) {
    std::string line(kLinePrefix);
    line += dottedAddress;
    line += kLineSuffix;
    CurrentHost().WriteStandardOutput(line.data(), line.size());
}

}  // namespace

void DetectLocalAddress(const std::function<void(std::uint32_t packedAddress)>& setAddress) {
    const std::optional<std::string> hostName = CurrentHost().HostName();
    if (!hostName) return;
    const std::vector<std::uint32_t> addresses = OwnAddresses(*hostName);
    if (addresses.empty()) return;
    in_addr first{addresses.front()};
    char dotted[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &first, dotted, sizeof dotted);
    setAddress(ntohl(first.s_addr));
    WriteDiagnosticLine(dotted);
}
