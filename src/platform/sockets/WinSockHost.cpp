#include "platform/sockets/WinSockHost.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sockets/Host.h"

namespace {

constexpr WORD kHighestVersion = 0x0202;

std::atomic<int> g_startups{0};

// The layer's storage behind the hostent that gethostbyname hands out, one per thread.
struct ResolvedHost {
    std::string name;
    std::vector<winsock::in_addr> addresses;
    std::vector<char*> addressList;
    char* noAliases[1] = {nullptr};
    winsock::hostent entry;
};

bool IsDigitIn(char c, unsigned base) {
    if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0') < base;
    return base == 16 && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'));
}

unsigned DigitValue(char c) {
    if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
    return static_cast<unsigned>(c - 'A' + 10);
}

// Reads one part of an address at `text`: decimal, octal after a 0, hexadecimal after 0x.
// Advances `text` past it; false when there is no number or it exceeds 32 bits.
bool ReadPart(const char*& text, std::uint32_t& value) {
    unsigned base = 10;
    if (text[0] == '0') {
        base = 8;
        if (text[1] == 'x' || text[1] == 'X') {
            base = 16;
            text += 2;
            if (!IsDigitIn(*text, base)) return false;
        }
    } else if (!IsDigitIn(*text, base)) {
        return false;
    }
    std::uint64_t number = 0;
    for (; IsDigitIn(*text, base); ++text) {
        number = number * base + DigitValue(*text);
        if (number > 0xFFFFFFFFu) return false;
    }
    value = static_cast<std::uint32_t>(number);
    return true;
}

bool IsLoopback(std::uint32_t networkOrder) {
    unsigned char first;
    std::memcpy(&first, &networkOrder, 1);
    return first == 127;
}

char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Host names compare without regard to case.
bool IsOwnName(CHost& host, std::string_view name) {
    const std::optional<std::string> own = host.HostName();
    return own && std::ranges::equal(*own, name, {}, LowerAscii, LowerAscii);
}

// The addresses a look-up of `name` answers with. Asked for the host's own name, the system
// this layer stands in for answers with the addresses of the host's network interfaces and never
// with a loopback address; resolvers here often map that name to one (127.0.1.1 in Debian's
// hosts file), which clients on other machines cannot reach. So an answer of loopback addresses
// alone gives way to the interfaces that are up, when there is one.
std::vector<std::uint32_t> AddressesOf(const char* name) {
    CHost& host = CurrentHost();
    std::vector<std::uint32_t> resolved = host.ResolveIPv4(name);
    if (resolved.empty() || !std::ranges::all_of(resolved, IsLoopback) || !IsOwnName(host, name))
        return resolved;
    std::vector<std::uint32_t> interfaces;
    for (const CHost::InterfaceAddress& entry : host.InterfaceAddressesIPv4())
        if (entry.up && !entry.loopback && !IsLoopback(entry.address))
            interfaces.push_back(entry.address);
    return interfaces.empty() ? resolved : interfaces;
}

}  // namespace

int WSAStartup(WORD version, WSADATA* data) {
    const int error = CurrentHost().StartSockets(version);
    if (error != 0) return error;
    ++g_startups;
    if (data) {
        data->wVersion = version;
        data->wHighVersion = kHighestVersion;
    }
    return 0;
}

int WSACleanup() {
    int startups = g_startups.load();
    do {
        if (startups == 0) return SOCKET_ERROR;
    } while (!g_startups.compare_exchange_weak(startups, startups - 1));
    CurrentHost().StopSockets();
    return 0;
}

namespace winsock {

int gethostname(char* name, int length) {
    if (!name || length <= 0) return SOCKET_ERROR;
    const std::optional<std::string> hostName = CurrentHost().HostName();
    if (!hostName || hostName->size() + 1 > static_cast<std::size_t>(length)) return SOCKET_ERROR;
    std::memcpy(name, hostName->c_str(), hostName->size() + 1);
    return 0;
}

const hostent* gethostbyname(const char* name) {
    if (!name) return nullptr;
    thread_local ResolvedHost resolved;
    const std::vector<std::uint32_t> addresses = AddressesOf(name);
    if (addresses.empty()) return nullptr;
    resolved.name = name;
    resolved.addresses.clear();
    for (std::uint32_t address : addresses) resolved.addresses.push_back(in_addr{address});
    resolved.addressList.clear();
    for (in_addr& address : resolved.addresses)
        resolved.addressList.push_back(reinterpret_cast<char*>(&address));
    resolved.addressList.push_back(nullptr);
    resolved.entry.h_name = resolved.name.c_str();
    resolved.entry.h_aliases = resolved.noAliases;
    resolved.entry.h_addr_list = resolved.addressList.data();
    return &resolved.entry;
}

const char* inet_ntoa(in_addr address) {
    thread_local char text[16];
    unsigned char bytes[4];
    std::memcpy(bytes, &address.s_addr, sizeof bytes);
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", bytes[0], bytes[1], bytes[2], bytes[3]);
    return text;
}

std::uint32_t inet_addr(const char* text) {
    if (!text) return kAddressNone;
    std::uint32_t parts[4] = {};
    int count = 0;
    for (;;) {
        if (!ReadPart(text, parts[count])) return kAddressNone;
        ++count;
        if (*text == '\0') break;
        if (*text != '.' || count == 4) return kAddressNone;
        ++text;
    }
    // The last part fills all the bytes that the earlier parts leave.
    std::uint32_t value = parts[count - 1];
    const std::uint32_t lastLimit = 0xFFFFFFFFu >> (8 * (count - 1));
    if (value > lastLimit) return kAddressNone;
    for (int i = 0; i < count - 1; ++i) {
        if (parts[i] > 0xFF) return kAddressNone;
        value |= parts[i] << (8 * (3 - i));
    }
    return (htonl)(value);
}

std::uint32_t(htonl)(std::uint32_t hostLong) {
    if constexpr (std::endian::native == std::endian::big) return hostLong;
    return (hostLong >> 24) | ((hostLong >> 8) & 0xFF00u) | ((hostLong << 8) & 0xFF0000u) |
           (hostLong << 24);
}

}  // namespace winsock
