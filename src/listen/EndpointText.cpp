/*
 * Turns socket addresses into text and looks up the local address of a descriptor. Failure shows
 * only in the values: an address that is neither IPv4 nor IPv6 becomes an empty string, and a
 * failed lookup a zeroed address.
 */
#include "listen/EndpointText.h"

#include <arpa/inet.h>
#include <netinet/in.h>

namespace {

const sockaddr_in& AsIPv4(const sockaddr_storage& address) {
    return reinterpret_cast<const sockaddr_in&>(address);
}

const sockaddr_in6& AsIPv6(const sockaddr_storage& address) {
    return reinterpret_cast<const sockaddr_in6&>(address);
}

}  // namespace

std::string AddressText(const sockaddr_storage& address) {
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET6) {
        ::inet_ntop(AF_INET6, &AsIPv6(address).sin6_addr, text, sizeof text);
    } else if (address.ss_family == AF_INET) {
        ::inet_ntop(AF_INET, &AsIPv4(address).sin_addr, text, sizeof text);
    }
    return text;
}

std::uint16_t PortOf(const sockaddr_storage& address) {
    // The port is stored in network byte order. Families other than IPv6 are read as IPv4, so a
    // zeroed address gives port 0.
    return ntohs(address.ss_family == AF_INET6 ? AsIPv6(address).sin6_port
                                               : AsIPv4(address).sin_port);
}

std::string EndpointText(std::string_view address, std::uint16_t port) {
    const bool bracketed = address.find(':') != std::string_view::npos;
    std::string text;
    if (bracketed) text += '[';
    text += address;
    if (bracketed) text += ']';
    return text + ":" + std::to_string(port);
}

std::string EndpointText(const sockaddr_storage& address) {
    return EndpointText(AddressText(address), PortOf(address));
}

sockaddr_storage LocalAddressOf(int fd) {
    sockaddr_storage local{};
    socklen_t length = sizeof local;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0) local = {};
    return local;
}
