#pragma once
// Finds the host's own first IPv4 address when the main window opens.

#include <functional>

#include "platform/base/WinTypes.h"

// Resolves the host's name and hands its first IPv4 address, packed with the first number in
// the most significant byte, to `setAddress`; then writes the diagnostic line with that address
// to standard output. When the socket library cannot be started, the name cannot be had or does
// not resolve, `setAddress` is not called and nothing is written. Every start-up made here is
// ended before it returns.
void DetectLocalAddress(const std::function<void(DWORD packedAddress)>& setAddress);
