#pragma once
// A received record is the bytes of one read from the client: the first text in UTF-16LE from
// byte 0, in a field of 40 bytes, and the second text in UTF-16LE from byte 40. Each text ends at
// its first NUL code unit or where the received bytes end. The first text is not bounded by its
// field: with no NUL code unit in bytes 0-39 it runs on through the second text.

#include <cstddef>
#include <string>

inline constexpr std::size_t kFirstTextFieldBytes = 40;

// Returns the display text of the record b[0] .. b[count-1]: the first text, ':' and the second
// text, code units copied unchanged. Reads no byte at or beyond count. An odd count leaves a
// last byte without a partner; it forms the code unit of that byte's value (a zero byte ends
// the text). A record shorter than the field has an empty second text.
std::u16string FormatReceivedRecord(const unsigned char* bytes, std::size_t count);
