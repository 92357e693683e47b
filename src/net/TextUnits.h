#pragma once
// Copying a UTF-16LE text out of received bytes: code units of two bytes, low byte first, up to
// the first NUL code unit. The display text of a record is built from these copies, so the
// longest record (100000 bytes without a NUL) is as fast as a vectorised copy.

#include <cstddef>
#include <vector>

// Copies the code units of bytes[0] .. bytes[2 * units - 1] to out, stopping before the first
// NUL code unit; returns how many units it copied. Reads no byte at or beyond 2 * units.
using CopyTextUnitsFn = std::size_t (*)(const unsigned char* bytes, std::size_t units,
                                        char16_t* out);

// The fastest copy this processor can run, chosen once.
std::size_t CopyTextUnits(const unsigned char* bytes, std::size_t units, char16_t* out);

// Copies the text that starts at bytes[from] and runs to the first NUL code unit or to
// bytes[count - 1] to out, and returns its length in code units. An odd count leaves a last
// byte without a partner: it is the unit of its own value (a zero byte ends the text).
std::size_t CopyTextFrom(const unsigned char* bytes, std::size_t count, std::size_t from,
                         char16_t* out);

struct TextUnitCopier {
    const char* name;
    CopyTextUnitsFn copy;
};

// Every copy this processor can run, slowest (the portable one) first and fastest last, so tests
// cover each of them on any machine that has it.
std::vector<TextUnitCopier> AvailableTextUnitCopiers();
