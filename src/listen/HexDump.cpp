#include "listen/HexDump.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "net/ReceivedRecord.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define TARNWICK_X86_VECTORS 1
#endif

namespace {

constexpr std::size_t kLineBytes = 16;
// "00000000: ", eight groups "hhhh ", a space, sixteen text bytes, a line feed.
constexpr std::size_t kOffsetWidth = 10;
constexpr std::size_t kHexWidth = 40;
constexpr std::size_t kTextAt = kOffsetWidth + kHexWidth + 1;
constexpr std::size_t kLineWidth = kTextAt + kLineBytes + 1;

constexpr char kHexDigits[] = "0123456789abcdef";

// The two digits of each byte value, looked up rather than worked out.
constexpr std::array<std::array<char, 2>, 256> MakeByteDigits() {
    std::array<std::array<char, 2>, 256> digits{};
    for (unsigned value = 0; value < 256; ++value)
        digits[value] = {kHexDigits[value >> 4], kHexDigits[value & 0xF]};
    return digits;
}
constexpr auto kByteDigits = MakeByteDigits();

char* WriteByte(unsigned value, char* out) {
    std::memcpy(out, kByteDigits[value].data(), 2);
    return out + 2;
}

char* WriteOffset(std::size_t offset, char* out) {
    for (int shift = 24; shift >= 0; shift -= 8) out = WriteByte(offset >> shift & 0xFF, out);
    *out++ = ':';
    *out++ = ' ';
    return out;
}

char TextOf(unsigned char byte) {
    return byte >= 0x20 && byte <= 0x7E ? static_cast<char>(byte) : '.';
}

// A line of `count` bytes, 1 to 16, the hex column padded with spaces to its width.
char* WritePartLine(const unsigned char* bytes, std::size_t count, std::size_t offset, char* out) {
    out = WriteOffset(offset, out);
    for (std::size_t at = 0; at < kLineBytes; ++at) {
        if (at < count) {
            out = WriteByte(bytes[at], out);
        } else {
            *out++ = ' ';
            *out++ = ' ';
        }
        if (at % 2 == 1) *out++ = ' ';
    }
    *out++ = ' ';
    for (std::size_t at = 0; at < count; ++at) *out++ = TextOf(bytes[at]);
    *out++ = '\n';
    return out;
}

char* WriteLinePortable(const unsigned char* bytes, std::size_t offset, char* out) {
    return WritePartLine(bytes, kLineBytes, offset, out);
}

char* WriteHexPortable(const unsigned char* bytes, std::size_t count, char* out) {
    for (std::size_t at = 0; at < count; ++at) out = WriteByte(bytes[at], out);
    return out;
}

#if defined(TARNWICK_X86_VECTORS)

// The digits of the sixteen bytes of `block`: those of bytes 0-7 and those of bytes 8-15.
__attribute__((target("ssse3"))) void Digits(__m128i block, __m128i& front, __m128i& back) {
    const __m128i digits = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kHexDigits));
    const __m128i nibble = _mm_set1_epi8(0x0F);
    const __m128i high = _mm_shuffle_epi8(digits, _mm_and_si128(_mm_srli_epi16(block, 4), nibble));
    const __m128i low = _mm_shuffle_epi8(digits, _mm_and_si128(block, nibble));
    front = _mm_unpacklo_epi8(high, low);
    back = _mm_unpackhi_epi8(high, low);
}

// The hex column is the 32 digits with a space after every fourth: the digits of bytes 0-7
// (front) and 8-15 (back) are shuffled into three stores, an index of -1 leaving a zero that the
// spaces fill. The third store runs on past the column; the text column is written over it.
__attribute__((target("ssse3"))) char* WriteLineSsse3(const unsigned char* bytes,
                                                      std::size_t offset, char* out) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    __m128i front;
    __m128i back;
    Digits(block, front, back);
    const __m128i firstFromFront =
        _mm_setr_epi8(0, 1, 2, 3, -1, 4, 5, 6, 7, -1, 8, 9, 10, 11, -1, 12);
    const __m128i firstSpaces = _mm_setr_epi8(0, 0, 0, 0, ' ', 0, 0, 0, 0, ' ', 0, 0, 0, 0, ' ', 0);
    const __m128i secondFromFront =
        _mm_setr_epi8(13, 14, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i secondFromBack =
        _mm_setr_epi8(-1, -1, -1, -1, 0, 1, 2, 3, -1, 4, 5, 6, 7, -1, 8, 9);
    const __m128i secondSpaces =
        _mm_setr_epi8(0, 0, 0, ' ', 0, 0, 0, 0, ' ', 0, 0, 0, 0, ' ', 0, 0);
    const __m128i thirdFromBack =
        _mm_setr_epi8(10, 11, -1, 12, 13, 14, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i thirdSpaces = _mm_setr_epi8(0, 0, ' ', 0, 0, 0, 0, ' ', ' ', 0, 0, 0, 0, 0, 0, 0);
    // Printable ASCII as itself, every other byte a dot; bytes from 0x80 up are negative here.
    const __m128i printable = _mm_and_si128(_mm_cmpgt_epi8(block, _mm_set1_epi8(0x1F)),
                                            _mm_cmplt_epi8(block, _mm_set1_epi8(0x7F)));
    const __m128i text = _mm_or_si128(_mm_and_si128(printable, block),
                                      _mm_andnot_si128(printable, _mm_set1_epi8('.')));

    char* hex = WriteOffset(offset, out);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(hex),
                     _mm_or_si128(_mm_shuffle_epi8(front, firstFromFront), firstSpaces));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(hex + 16),
                     _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(front, secondFromFront),
                                               _mm_shuffle_epi8(back, secondFromBack)),
                                  secondSpaces));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(hex + 32),
                     _mm_or_si128(_mm_shuffle_epi8(back, thirdFromBack), thirdSpaces));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + kTextAt), text);
    out[kLineWidth - 1] = '\n';
    return out + kLineWidth;
}

__attribute__((target("ssse3"))) char* WriteHexSsse3(const unsigned char* bytes, std::size_t count,
                                                     char* out) {
    std::size_t at = 0;
    for (; count - at >= 16; at += 16) {
        __m128i front;
        __m128i back;
        Digits(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at)), front, back);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), front);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), back);
        out += 32;
    }
    return WriteHexPortable(bytes + at, count - at, out);
}

#endif

const HexWriters& Fastest() {
    static const HexWriters writers = AvailableHexWriters().back();
    return writers;
}

}  // namespace

std::vector<HexWriters> AvailableHexWriters() {
    std::vector<HexWriters> writers{{"portable", WriteLinePortable, WriteHexPortable}};
#if defined(TARNWICK_X86_VECTORS)
    __builtin_cpu_init();  // may run while static objects are made, before the features are read
    if (__builtin_cpu_supports("ssse3"))
        writers.push_back({"ssse3", WriteLineSsse3, WriteHexSsse3});
#endif
    return writers;
}

std::size_t MostHexDumpBytes(std::size_t count) {
    // Every sixteen bytes a line, and at most two shorter ones: before byte 40 and at the end.
    return (count / kLineBytes + 2) * kLineWidth;
}

char* WriteHexDump(const unsigned char* bytes, std::size_t count, char* out) {
    const WriteDumpLineFn writeLine = Fastest().line;
    std::size_t at = 0;
    while (at < count) {
        // Lines end at multiples of sixteen, and at byte 40.
        std::size_t end = std::min(count, (at / kLineBytes + 1) * kLineBytes);
        if (at < kFirstTextFieldBytes && end > kFirstTextFieldBytes) end = kFirstTextFieldBytes;
        out = end - at == kLineBytes ? writeLine(bytes + at, at, out)
                                     : WritePartLine(bytes + at, end - at, at, out);
        at = end;
    }
    return out;
}

char* WriteBytesHex(const unsigned char* bytes, std::size_t count, char* out) {
    return Fastest().hex(bytes, count, out);
}
