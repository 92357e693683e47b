#pragma once
// Small looks at this process and its host for tests and fuzz targets.

#include <cstdint>

// A port on 127.0.0.1 that stays this process's until it ends, 0 when none can be had. A socket
// of the process stays bound to it (with SO_REUSEADDR, never listening), so that no other test
// running meanwhile takes the number, by binding or by connecting, not even between a Stop and
// the next Start. The program's sockets, which bind with SO_REUSEADDR too, can listen on it; a
// socket that binds without it cannot.
std::uint16_t ReservedLoopbackPort();
// The number of descriptors this process has open.
int OpenDescriptorCount();
// The local and the peer's port of socket `s`; 0 when it has none (no socket, not connected).
std::uint16_t LocalPortOf(int s);
std::uint16_t PeerPortOf(int s);
