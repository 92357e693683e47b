#pragma once
// How tarnwick-listen writes a socket's address and port: "127.0.0.1:6802", and an IPv6 address
// in brackets, "[::1]:6802", so that the port after the last colon is never part of the address.

#include <sys/socket.h>

#include <cstdint>
#include <string>
#include <string_view>

// The numeric text of the address alone: "127.0.0.1", "::1".
std::string AddressText(const sockaddr_storage& address);
std::uint16_t PortOf(const sockaddr_storage& address);
// "ADDR:PORT", or "[ADDR]:PORT" when the address text holds a colon.
std::string EndpointText(std::string_view address, std::uint16_t port);
std::string EndpointText(const sockaddr_storage& address);
// The local address of the socket `fd`; zeroed when it has none.
sockaddr_storage LocalAddressOf(int fd);
