#pragma once
// Reading a number from a text the way the C library's wide "%lu" input does.

#include <string_view>

#include <cstdint>

// Reads one unsigned decimal number from the first 63 code units of `text`: white space is
// skipped, an optional '+' or '-' is taken, then ASCII digits up to the first code unit that is
// not one; whatever follows is ignored. A '-' negates the number modulo 2^32; a number beyond
// 32 bits reads as 4294967295. Returns false, leaving `value` alone, when no digit follows.
bool ScanUnsignedLong(std::u16string_view text, std::uint32_t& value);
