#pragma once
// Small looks at this process and its host for tests and fuzz targets.

#include <cstdint>

#include "platform/sockets/WinSock.h"

// A port on 127.0.0.1 that was free a moment ago.
std::uint16_t FreeLoopbackPort();
// The number of descriptors this process has open.
int OpenDescriptorCount();
// The local and the peer's port of socket `s`; 0 when it has none (no socket, not connected).
std::uint16_t LocalPortOf(SOCKET s);
std::uint16_t PeerPortOf(SOCKET s);
