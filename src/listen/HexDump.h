#pragma once
// A read's bytes as people and programs compare them: a dump in lines as xxd writes them, for the
// plain output, and plain hexadecimal, for the JSON output. Standard library only.

#include <cstddef>
#include <vector>

// The most bytes WriteHexDump makes of `count` bytes.
std::size_t MostHexDumpBytes(std::size_t count);

// Writes `bytes[0..count)` to `out` as lines of xxd's layout: the offset in eight hex digits, a
// colon, up to sixteen bytes in groups of two (each byte two lowercase hex digits, each group
// followed by a space), a space, and the bytes as text (printable ASCII as itself, any other byte
// a dot), the text column in its place also on a shorter line. The line that would hold byte 40,
// where the second text starts, ends before it, so that byte 40 begins a line of its own (offset
// 00000028) and the lines after it hold sixteen bytes from offset 0x30 again. Returns the end of
// what it wrote.
char* WriteHexDump(const unsigned char* bytes, std::size_t count, char* out);

// Writes each of `bytes[0..count)` as two lowercase hex digits to `out`, which has room for
// 2 * count bytes, and returns the end.
char* WriteBytesHex(const unsigned char* bytes, std::size_t count, char* out);

// The writer of `lines` whole lines of sixteen bytes each, the first at `offset`: 68 bytes a line
// with its line feed.
using WriteDumpLinesFn = char* (*)(const unsigned char* bytes, std::size_t offset,
                                   std::size_t lines, char* out);
// The writer of the bytes as hexadecimal.
using WriteBytesHexFn = char* (*)(const unsigned char* bytes, std::size_t count, char* out);

struct HexWriters {
    const char* name;
    WriteDumpLinesFn lines;
    WriteBytesHexFn hex;
};

// Every set of writers this processor can run, the portable one first and the fastest last; each
// writes the same bytes, which tests check.
std::vector<HexWriters> AvailableHexWriters();
