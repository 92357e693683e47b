#pragma once
// Small looks at this process and its host for tests and fuzz targets.

#include <cstdint>

// A port on 127.0.0.1 that was free a moment ago.
std::uint16_t FreeLoopbackPort();
// The number of descriptors this process has open.
int OpenDescriptorCount();
