#pragma once
// The Windows Sockets calls that look up the host's own address, routed through the host seam
// (CurrentHost()), so tests can play the host. POSIX already has functions called gethostname,
// gethostbyname, inet_ntoa, inet_addr and htonl with other contracts, so those live in the
// namespace winsock; the start-up pair has no POSIX namesake and keeps its plain name.

#include <cstdint>

#include "platform/base/WinTypes.h"
#include "platform/sockets/WinSock.h"

// What a successful WSAStartup reports; callers may ignore it.
struct WSADATA {
    WORD wVersion = 0;      // the version granted, major in the low byte
    WORD wHighVersion = 0;  // the highest version the layer offers
};

// Starts the socket library for `version` (major in the low byte). Returns 0 and fills `data`
// (when not null), or the host's error code. Start-ups are counted: each successful one needs
// its own WSACleanup, which ends only that one.
int WSAStartup(WORD version, WSADATA* data);
// Ends one successful WSAStartup. Returns 0, or SOCKET_ERROR when none is in force.
int WSACleanup();

namespace winsock {

inline constexpr short kAddressFamilyIPv4 = 2;
// What inet_addr returns for text that is not an address (also the value of 255.255.255.255).
inline constexpr std::uint32_t kAddressNone = 0xFFFFFFFFu;

// An IPv4 address in network byte order.
struct in_addr {
    std::uint32_t s_addr = 0;
};

// A resolved host. Owned by the layer, one per thread, valid until that thread's next
// gethostbyname.
struct hostent {
    const char* h_name = nullptr;
    char** h_aliases = nullptr;  // empty, ended by nullptr
    short h_addrtype = kAddressFamilyIPv4;
    short h_length = 4;
    char** h_addr_list = nullptr;  // 4-byte addresses in network byte order, ended by nullptr
};

// Copies the host's name with its NUL into `name`. Returns 0, or SOCKET_ERROR when the name
// cannot be had or does not fit in `length` bytes including the NUL.
int gethostname(char* name, int length);
// Resolves `name` to its IPv4 addresses. nullptr when it does not resolve to at least one. When
// `name` is the host's own name (in any case) and resolves to loopback addresses (127.0.0.0/8)
// only, the entry lists instead the IPv4 addresses of the network interfaces that are up,
// loopback interfaces and addresses left out, in interface order; when there is none, the
// loopback addresses stand.
const hostent* gethostbyname(const char* name);
// The address as dotted-decimal text, in a buffer of the calling thread that the next call
// overwrites.
const char* inet_ntoa(in_addr address);
// Parses an address in the Internet standard dot notation ("a.b.c.d", also "a.b.c", "a.b" and
// "a", each part decimal, octal with a leading 0 or hexadecimal with 0x) into network byte
// order; kAddressNone for anything else.
std::uint32_t inet_addr(const char* text);
// Host to network byte order. The name is in parentheses because glibc may define htonl as a
// macro; a source file that also includes <netinet/in.h> calls it as (winsock::htonl)(x).
std::uint32_t(htonl)(std::uint32_t hostLong);

}  // namespace winsock
