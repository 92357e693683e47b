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

char* WriteLinesPortable(const unsigned char* bytes, std::size_t offset, std::size_t lines,
                         char* out) {
    for (std::size_t line = 0; line < lines; ++line)
        out = WritePartLine(bytes + line * kLineBytes, kLineBytes, offset + line * kLineBytes, out);
    return out;
}

char* WriteHexPortable(const unsigned char* bytes, std::size_t count, char* out) {
    for (std::size_t at = 0; at < count; ++at) out = WriteByte(bytes[at], out);
    return out;
}

#if defined(TARNWICK_X86_VECTORS)

// The hex column is the 32 digits of a line's sixteen bytes with a space after every fourth: the
// digits of bytes 0-7 (front) and 8-15 (back) are shuffled into three stores, an index of -1
// leaving a zero that the spaces fill. The third store runs on past the column; the text column
// is written over it. The same shuffles serve both halves of an AVX2 vector, a line each.
struct LineShuffles {
    __m128i firstFromFront = _mm_setr_epi8(0, 1, 2, 3, -1, 4, 5, 6, 7, -1, 8, 9, 10, 11, -1, 12);
    __m128i firstSpaces = _mm_setr_epi8(0, 0, 0, 0, ' ', 0, 0, 0, 0, ' ', 0, 0, 0, 0, ' ', 0);
    __m128i secondFromFront =
        _mm_setr_epi8(13, 14, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    __m128i secondFromBack = _mm_setr_epi8(-1, -1, -1, -1, 0, 1, 2, 3, -1, 4, 5, 6, 7, -1, 8, 9);
    __m128i secondSpaces = _mm_setr_epi8(0, 0, 0, ' ', 0, 0, 0, 0, ' ', 0, 0, 0, 0, ' ', 0, 0);
    __m128i thirdFromBack =
        _mm_setr_epi8(10, 11, -1, 12, 13, 14, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    __m128i thirdSpaces = _mm_setr_epi8(0, 0, ' ', 0, 0, 0, 0, ' ', ' ', 0, 0, 0, 0, 0, 0, 0);
    // The offset: the digits of its four bytes, then ": " (the rest is written over).
    __m128i offsetDigits = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, -1, -1, -1, -1, -1, -1, -1, -1);
    __m128i offsetColon = _mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, ':', ' ', 0, 0, 0, 0, 0, 0);
};

// The digits of each byte of `block`, high digit first: those of bytes 0-7 and of bytes 8-15.
__attribute__((target("ssse3"))) void Digits(__m128i block, __m128i& front, __m128i& back) {
    const __m128i digits = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kHexDigits));
    const __m128i nibble = _mm_set1_epi8(0x0F);
    const __m128i high = _mm_shuffle_epi8(digits, _mm_and_si128(_mm_srli_epi16(block, 4), nibble));
    const __m128i low = _mm_shuffle_epi8(digits, _mm_and_si128(block, nibble));
    front = _mm_unpacklo_epi8(high, low);
    back = _mm_unpackhi_epi8(high, low);
}

// Writes "OOOOOOOO: " and six bytes more, which the hex column is written over.
__attribute__((target("ssse3"))) void WriteOffsetSsse3(std::size_t offset, const LineShuffles& k,
                                                       char* out) {
    __m128i front;
    __m128i back;
    Digits(
        _mm_cvtsi32_si128(static_cast<int>(__builtin_bswap32(static_cast<std::uint32_t>(offset)))),
        front, back);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                     _mm_or_si128(_mm_shuffle_epi8(front, k.offsetDigits), k.offsetColon));
}

__attribute__((target("ssse3"))) __m128i TextColumn(__m128i block) {
    // Printable ASCII as itself, every other byte a dot; bytes from 0x80 up are negative here.
    const __m128i printable = _mm_and_si128(_mm_cmpgt_epi8(block, _mm_set1_epi8(0x1F)),
                                            _mm_cmplt_epi8(block, _mm_set1_epi8(0x7F)));
    return _mm_or_si128(_mm_and_si128(printable, block),
                        _mm_andnot_si128(printable, _mm_set1_epi8('.')));
}

// Stores the line made of the hex column's three parts and the text column.
__attribute__((target("ssse3"))) char* StoreLine(__m128i first, __m128i second, __m128i third,
                                                 __m128i text, char* out) {
    char* hex = out + kOffsetWidth;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(hex), first);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(hex + 16), second);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(hex + 32), third);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + kTextAt), text);
    out[kLineWidth - 1] = '\n';
    return out + kLineWidth;
}

__attribute__((target("ssse3"))) char* WriteLinesSsse3(const unsigned char* bytes,
                                                       std::size_t offset, std::size_t lines,
                                                       char* out) {
    const LineShuffles k;
    for (; lines > 0; --lines, bytes += kLineBytes, offset += kLineBytes) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
        __m128i front;
        __m128i back;
        Digits(block, front, back);
        WriteOffsetSsse3(offset, k, out);
        out = StoreLine(_mm_or_si128(_mm_shuffle_epi8(front, k.firstFromFront), k.firstSpaces),
                        _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(front, k.secondFromFront),
                                                  _mm_shuffle_epi8(back, k.secondFromBack)),
                                     k.secondSpaces),
                        _mm_or_si128(_mm_shuffle_epi8(back, k.thirdFromBack), k.thirdSpaces),
                        TextColumn(block), out);
    }
    return out;
}

__attribute__((target("avx2"))) __m256i Twice(__m128i half) {
    return _mm256_broadcastsi128_si256(half);
}

// Two lines at a time, one in each half of the vectors, with WriteLinesSsse3's shuffles.
__attribute__((target("avx2"))) char* WriteLinesAvx2(const unsigned char* bytes, std::size_t offset,
                                                     std::size_t lines, char* out) {
    const LineShuffles k;
    const __m256i digits = Twice(_mm_loadu_si128(reinterpret_cast<const __m128i*>(kHexDigits)));
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    for (; lines >= 2; lines -= 2, bytes += 2 * kLineBytes, offset += 2 * kLineBytes) {
        const __m256i block = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes));
        const __m256i high =
            _mm256_shuffle_epi8(digits, _mm256_and_si256(_mm256_srli_epi16(block, 4), nibble));
        const __m256i low = _mm256_shuffle_epi8(digits, _mm256_and_si256(block, nibble));
        const __m256i front = _mm256_unpacklo_epi8(high, low);
        const __m256i back = _mm256_unpackhi_epi8(high, low);
        const __m256i first = _mm256_or_si256(_mm256_shuffle_epi8(front, Twice(k.firstFromFront)),
                                              Twice(k.firstSpaces));
        const __m256i second =
            _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(front, Twice(k.secondFromFront)),
                                            _mm256_shuffle_epi8(back, Twice(k.secondFromBack))),
                            Twice(k.secondSpaces));
        const __m256i third = _mm256_or_si256(_mm256_shuffle_epi8(back, Twice(k.thirdFromBack)),
                                              Twice(k.thirdSpaces));
        const __m256i printable =
            _mm256_and_si256(_mm256_cmpgt_epi8(block, _mm256_set1_epi8(0x1F)),
                             _mm256_cmpgt_epi8(_mm256_set1_epi8(0x7F), block));
        const __m256i text = _mm256_or_si256(_mm256_and_si256(printable, block),
                                             _mm256_andnot_si256(printable, _mm256_set1_epi8('.')));
        WriteOffsetSsse3(offset, k, out);
        out = StoreLine(_mm256_castsi256_si128(first), _mm256_castsi256_si128(second),
                        _mm256_castsi256_si128(third), _mm256_castsi256_si128(text), out);
        WriteOffsetSsse3(offset + kLineBytes, k, out);
        out = StoreLine(_mm256_extracti128_si256(first, 1), _mm256_extracti128_si256(second, 1),
                        _mm256_extracti128_si256(third, 1), _mm256_extracti128_si256(text, 1), out);
    }
    // Left dirty, the upper halves of the vector registers slow every SSE instruction after.
    _mm256_zeroupper();
    return WriteLinesSsse3(bytes, offset, lines, out);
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
    std::vector<HexWriters> writers{{"portable", WriteLinesPortable, WriteHexPortable}};
#if defined(TARNWICK_X86_VECTORS)
    __builtin_cpu_init();  // may run while static objects are made, before the features are read
    if (__builtin_cpu_supports("ssse3"))
        writers.push_back({"ssse3", WriteLinesSsse3, WriteHexSsse3});
    if (__builtin_cpu_supports("avx2")) writers.push_back({"avx2", WriteLinesAvx2, WriteHexSsse3});
#endif
    return writers;
}

std::size_t MostHexDumpBytes(std::size_t count) {
    // Every sixteen bytes a line, and at most two shorter ones: before byte 40 and at the end.
    return (count / kLineBytes + 2) * kLineWidth;
}

namespace {

// The lines of bytes[from..to): whole ones of sixteen bytes, then a shorter one for the rest.
char* WriteRun(const unsigned char* bytes, std::size_t from, std::size_t to, char* out) {
    const std::size_t lines = (to - from) / kLineBytes;
    out = Fastest().lines(bytes + from, from, lines, out);
    from += lines * kLineBytes;
    return from < to ? WritePartLine(bytes + from, to - from, from, out) : out;
}

}  // namespace

char* WriteHexDump(const unsigned char* bytes, std::size_t count, char* out) {
    // Byte 40 begins a line, which ends where the next multiple of sixteen does.
    out = WriteRun(bytes, 0, std::min(count, kFirstTextFieldBytes), out);
    constexpr std::size_t kAligned = 48;
    if (count > kFirstTextFieldBytes)
        out = WriteRun(bytes, kFirstTextFieldBytes, std::min(count, kAligned), out);
    if (count > kAligned) out = WriteRun(bytes, kAligned, count, out);
    return out;
}

char* WriteBytesHex(const unsigned char* bytes, std::size_t count, char* out) {
    return Fastest().hex(bytes, count, out);
}
