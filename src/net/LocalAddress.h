#pragma once
// Finds the host's own first IPv4 address when the main window opens.

#include <cstdint>
#include <functional>

// Resolves the host's name and hands its first IPv4 address, packed with the first number in
// the most significant byte, to `setAddress`; then writes the diagnostic line with that address
// to standard output. When the name cannot be had or does not resolve, `setAddress` is not
// called and nothing is written.
//
// Asked for its own name, a host should answer with the addresses of its network interfaces,
// which clients on other machines can reach; resolvers here often map that name to a loopback
// address (127.0.1.1 in Debian's hosts file). So an answer of loopback addresses alone gives way
// to the IPv4 addresses of the interfaces that are up, loopback interfaces left out, in
// interface order, when there is one.
void DetectLocalAddress(const std::function<void(std::uint32_t packedAddress)>& setAddress);
