#include "listen/UnescapedRun.h"

#include <cstdint>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define TARNWICK_X86_VECTORS 1
#endif

namespace {

bool IsHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool IsLowSurrogate(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

char Byte(unsigned value) {
    return static_cast<char>(static_cast<unsigned char>(value));
}

// Unit by unit until `stop`; a pair is taken whole even when its second half lies at `stop`, so
// `units` may end one past it. Looks no further than `end`.
//
// Each writer keeps its place in a local and gives it back at its end: the bytes written through
// `out` might be `units` itself for all the compiler knows, so it would otherwise store the place
// and load it again around every unit or block written.
char* WritePortableUntil(const char16_t*& units, const char16_t* stop, const char16_t* end,
                         char* out) {
    const char16_t* at = units;
    while (at < stop) {
        const char16_t unit = *at;
        if (unit < 0x80) {
            if (unit < 0x20 || unit == 0x7F || unit == u'"' || unit == u'\\') break;
            *out++ = Byte(unit);
            ++at;
        } else if (unit < 0x800) {
            if (unit == 0x85) break;
            *out++ = Byte(0xC0 | unit >> 6);
            *out++ = Byte(0x80 | (unit & 0x3F));
            ++at;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            if (!IsHighSurrogate(unit) || at + 1 >= end || !IsLowSurrogate(at[1])) break;
            const std::uint32_t point = 0x10000 + ((unit - 0xD800u) << 10) + (at[1] - 0xDC00u);
            *out++ = Byte(0xF0 | point >> 18);
            *out++ = Byte(0x80 | (point >> 12 & 0x3F));
            *out++ = Byte(0x80 | (point >> 6 & 0x3F));
            *out++ = Byte(0x80 | (point & 0x3F));
            at += 2;
        } else {
            if (unit == 0x2028 || unit == 0x2029) break;
            *out++ = Byte(0xE0 | unit >> 12);
            *out++ = Byte(0x80 | (unit >> 6 & 0x3F));
            *out++ = Byte(0x80 | (unit & 0x3F));
            ++at;
        }
    }
    units = at;
    return out;
}

char* WritePortable(const char16_t*& units, const char16_t* end, char* out) {
    return WritePortableUntil(units, end, end, out);
}

#if defined(TARNWICK_X86_VECTORS)

// Eight units a block: a block of printable ASCII becomes 8 bytes, a block of units that all take
// three bytes in UTF-8 becomes 24; any other block is written unit by unit.
__attribute__((target("ssse3"))) char* WriteSsse3(const char16_t*& units, const char16_t* end,
                                                  char* out) {
    const __m128i zero = _mm_setzero_si128();
    // Lead, middle and last byte of each three-byte unit, from the pack of leads and middles
    // (L0..L7 M0..M7) and the pack of lasts (T0..T7): L0 M0 T0 L1 M1 T1 ... L7 M7 T7.
    const __m128i leadsMiddlesFirst =
        _mm_setr_epi8(0, 8, -1, 1, 9, -1, 2, 10, -1, 3, 11, -1, 4, 12, -1, 5);
    const __m128i lastsFirst =
        _mm_setr_epi8(-1, -1, 0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1);
    const __m128i leadsMiddlesRest =
        _mm_setr_epi8(13, -1, 6, 14, -1, 7, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i lastsRest =
        _mm_setr_epi8(-1, 5, -1, -1, 6, -1, -1, 7, -1, -1, -1, -1, -1, -1, -1, -1);
    const char16_t* at = units;
    while (end - at >= 8) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        // As signed numbers the units from U+8000 up lie below 0x20, so two comparisons bound
        // printable ASCII.
        const __m128i printable = _mm_and_si128(_mm_cmpgt_epi16(block, _mm_set1_epi16(0x1F)),
                                                _mm_cmplt_epi16(block, _mm_set1_epi16(0x7F)));
        const __m128i escaped = _mm_or_si128(_mm_cmpeq_epi16(block, _mm_set1_epi16(u'"')),
                                             _mm_cmpeq_epi16(block, _mm_set1_epi16(u'\\')));
        if (_mm_movemask_epi8(_mm_andnot_si128(escaped, printable)) == 0xFFFF) {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(block, block));
            out += 8;
            at += 8;
            continue;
        }
        const __m128i top = _mm_and_si128(block, _mm_set1_epi16(static_cast<short>(0xF800)));
        const __m128i notThreeBytes = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi16(top, zero),
                         _mm_cmpeq_epi16(top, _mm_set1_epi16(static_cast<short>(0xD800)))),
            _mm_cmpeq_epi16(_mm_and_si128(block, _mm_set1_epi16(static_cast<short>(0xFFFE))),
                            _mm_set1_epi16(0x2028)));
        if (_mm_movemask_epi8(notThreeBytes) == 0) {
            const __m128i sixBits = _mm_set1_epi16(0x3F);
            const __m128i follow = _mm_set1_epi16(0x80);
            const __m128i leads = _mm_or_si128(_mm_srli_epi16(block, 12), _mm_set1_epi16(0xE0));
            const __m128i middles =
                _mm_or_si128(_mm_and_si128(_mm_srli_epi16(block, 6), sixBits), follow);
            const __m128i lasts = _mm_or_si128(_mm_and_si128(block, sixBits), follow);
            const __m128i leadsMiddles = _mm_packus_epi16(leads, middles);
            const __m128i lastsTwice = _mm_packus_epi16(lasts, lasts);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                             _mm_or_si128(_mm_shuffle_epi8(leadsMiddles, leadsMiddlesFirst),
                                          _mm_shuffle_epi8(lastsTwice, lastsFirst)));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 16),
                             _mm_or_si128(_mm_shuffle_epi8(leadsMiddles, leadsMiddlesRest),
                                          _mm_shuffle_epi8(lastsTwice, lastsRest)));
            out += 24;
            at += 8;
            continue;
        }
        const char16_t* const stop = at + 8;
        const char16_t* rest = at;
        out = WritePortableUntil(rest, stop, end, out);
        at = rest;
        if (at < stop) break;
    }
    units = at;
    return WritePortable(units, end, out);
}

// Runs of one kind of unit, a vector at a time: printable ASCII 32 units a step, units that all
// take three bytes in UTF-8 16 units a step; any other block unit by unit. Each run's loop makes
// its own constants, few enough that the compiler keeps them in registers rather than making
// them again for every block.

// 32 units packed to 32 bytes, as they are in the text when they are ASCII. Packing saturates
// each unit above 0xFF to 0xFF and each from 0x8000 up (negative as a signed number) to 0, so
// the bytes are printable ASCII only where the units are.
__attribute__((target("avx2"))) __m256i PackAvx2(const char16_t* at) {
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 16));
    // Packed within each half: low 0-7, high 0-7, low 8-15, high 8-15; the middle quarters swap.
    return _mm256_permute4x64_epi64(_mm256_packus_epi16(low, high), 0xD8);
}

// Writes the printable ASCII other than the quote and the backslash from `units` on, 32 units a
// step while there are 32; stops at the step that holds any other unit.
__attribute__((target("avx2"))) char* WritePrintableAvx2(const char16_t*& units,
                                                         const char16_t* end, char* out) {
    // As signed numbers the bytes from 0x80 up lie below 0x20, so one comparison and DEL bound
    // printable ASCII.
    const __m256i controls = _mm256_set1_epi8(0x1F);
    const __m256i del = _mm256_set1_epi8(0x7F);
    const __m256i quote = _mm256_set1_epi8('"');
    const __m256i backslash = _mm256_set1_epi8('\\');
    const char16_t* at = units;
    for (; end - at >= 32; at += 32, out += 32) {
        const __m256i bytes = PackAvx2(at);
        const __m256i escaped = _mm256_or_si256(
            _mm256_or_si256(_mm256_cmpeq_epi8(bytes, del), _mm256_cmpeq_epi8(bytes, quote)),
            _mm256_cmpeq_epi8(bytes, backslash));
        const __m256i printable = _mm256_andnot_si256(escaped, _mm256_cmpgt_epi8(bytes, controls));
        if (_mm256_movemask_epi8(printable) != -1) break;
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), bytes);
    }
    units = at;
    return out;
}

// Writes the units from `units` on that all take three bytes in UTF-8 (U+0800 to U+FFFF but for
// the surrogates and the line ends U+2028 and U+2029), 16 units a step while there are 16; stops
// at the step that holds any other unit.
__attribute__((target("avx2"))) char* WriteThreeByteAvx2(const char16_t*& units,
                                                         const char16_t* end, char* out) {
    const __m256i topBits = _mm256_set1_epi16(static_cast<short>(0xF800));
    const __m256i surrogates = _mm256_set1_epi16(static_cast<short>(0xD800));
    const __m256i pairOfUnits = _mm256_set1_epi16(static_cast<short>(0xFFFE));
    const __m256i separators = _mm256_set1_epi16(0x2028);
    const __m256i sixBits = _mm256_set1_epi16(0x3F);
    const __m256i follow = _mm256_set1_epi16(0x80);
    const __m256i lead = _mm256_set1_epi16(0xE0);
    // The three-byte shuffles of WriteSsse3, in each 128-bit half, which holds eight units.
    const __m256i leadsMiddlesFirst = _mm256_broadcastsi128_si256(
        _mm_setr_epi8(0, 8, -1, 1, 9, -1, 2, 10, -1, 3, 11, -1, 4, 12, -1, 5));
    const __m256i lastsFirst = _mm256_broadcastsi128_si256(
        _mm_setr_epi8(-1, -1, 0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1));
    const __m256i leadsMiddlesRest = _mm256_broadcastsi128_si256(
        _mm_setr_epi8(13, -1, 6, 14, -1, 7, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1));
    const __m256i lastsRest = _mm256_broadcastsi128_si256(
        _mm_setr_epi8(-1, 5, -1, -1, 6, -1, -1, 7, -1, -1, -1, -1, -1, -1, -1, -1));
    const char16_t* at = units;
    for (; end - at >= 16; at += 16, out += 48) {
        const __m256i block = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
        const __m256i top = _mm256_and_si256(block, topBits);
        const __m256i other =
            _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi16(top, _mm256_setzero_si256()),
                                            _mm256_cmpeq_epi16(top, surrogates)),
                            _mm256_cmpeq_epi16(_mm256_and_si256(block, pairOfUnits), separators));
        if (_mm256_movemask_epi8(other) != 0) break;
        const __m256i leads = _mm256_or_si256(_mm256_srli_epi16(block, 12), lead);
        const __m256i middles =
            _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi16(block, 6), sixBits), follow);
        const __m256i lasts = _mm256_or_si256(_mm256_and_si256(block, sixBits), follow);
        const __m256i leadsMiddles = _mm256_packus_epi16(leads, middles);
        const __m256i lastsTwice = _mm256_packus_epi16(lasts, lasts);
        const __m256i first = _mm256_or_si256(_mm256_shuffle_epi8(leadsMiddles, leadsMiddlesFirst),
                                              _mm256_shuffle_epi8(lastsTwice, lastsFirst));
        const __m256i rest = _mm256_or_si256(_mm256_shuffle_epi8(leadsMiddles, leadsMiddlesRest),
                                             _mm256_shuffle_epi8(lastsTwice, lastsRest));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(first));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 16), _mm256_castsi256_si128(rest));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 24), _mm256_extracti128_si256(first, 1));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 40), _mm256_extracti128_si256(rest, 1));
    }
    units = at;
    return out;
}

// Where the output byte at each place of 96 (the three bytes of 32 units) comes from, for
// _mm512_permutex2var_epi8 over the units' leads and middles (64 bytes, lead then middle for each
// unit) and their last bytes (from byte 64 on, the low byte of each unit's 16 bits): the first 64
// bytes, then the other 32.
struct ThreeByteOrder {
    alignas(64) char first[64];
    alignas(64) char rest[64];
};

constexpr ThreeByteOrder MakeThreeByteOrder() {
    ThreeByteOrder order{};
    for (int place = 0; place < 96; ++place) {
        const int unit = place / 3;
        const int from = place % 3 == 2 ? 64 + 2 * unit : 2 * unit + place % 3;
        (place < 64 ? order.first[place] : order.rest[place - 64]) = static_cast<char>(from);
    }
    return order;
}

constexpr ThreeByteOrder kThreeByteOrder = MakeThreeByteOrder();

// As WriteThreeByteAvx2, 32 units a step while there are 32, and then the rest of the run 16 a
// step: the bytes of 32 units are put in their places by two byte permutations (AVX-512 VBMI)
// where AVX2 needs six shuffles and packs for 16.
__attribute__((target("avx512bw,avx512vbmi"))) char* WriteThreeByteAvx512(const char16_t*& units,
                                                                          const char16_t* end,
                                                                          char* out) {
    const __m512i topBits = _mm512_set1_epi16(static_cast<short>(0xF800));
    const __m512i surrogates = _mm512_set1_epi16(static_cast<short>(0xD800));
    const __m512i pairOfUnits = _mm512_set1_epi16(static_cast<short>(0xFFFE));
    const __m512i separators = _mm512_set1_epi16(0x2028);
    const __m512i middleBits = _mm512_set1_epi16(0x3F00);
    const __m512i leadAndMiddleMarks = _mm512_set1_epi16(static_cast<short>(0x80E0));
    const __m512i sixBits = _mm512_set1_epi16(0x3F);
    const __m512i follow = _mm512_set1_epi16(0x80);
    const __m512i firstOrder = _mm512_load_si512(kThreeByteOrder.first);
    const __m512i restOrder = _mm512_load_si512(kThreeByteOrder.rest);
    const char16_t* at = units;
    for (; end - at >= 32; at += 32, out += 96) {
        const __m512i block = _mm512_loadu_si512(at);
        const __m512i top = _mm512_and_si512(block, topBits);
        const __mmask32 other =
            _mm512_cmpeq_epi16_mask(top, _mm512_setzero_si512()) |
            _mm512_cmpeq_epi16_mask(top, surrogates) |
            _mm512_cmpeq_epi16_mask(_mm512_and_si512(block, pairOfUnits), separators);
        if (other != 0) break;
        // Each unit's lead in its low byte and its middle in its high byte, and its last byte.
        const __m512i leadsAndMiddles = _mm512_or_si512(
            _mm512_or_si512(_mm512_srli_epi16(block, 12),
                            _mm512_and_si512(_mm512_slli_epi16(block, 2), middleBits)),
            leadAndMiddleMarks);
        const __m512i lasts = _mm512_or_si512(_mm512_and_si512(block, sixBits), follow);
        _mm512_storeu_si512(out, _mm512_permutex2var_epi8(leadsAndMiddles, firstOrder, lasts));
        // Of the other permutation, the first 32 bytes.
        const __m512i rest = _mm512_permutex2var_epi8(leadsAndMiddles, restOrder, lasts);
        std::memcpy(out + 64, &rest, 32);
    }
    units = at;
    return WriteThreeByteAvx2(units, end, out);
}

// A text is mostly of one kind, and each run of a kind is written by its own loop; where a step
// of neither kind comes, 16 units are written one by one before the runs are tried again.
template <WriteUnescapedRunFn WriteThreeBytes>
__attribute__((target("avx2"))) char* WriteRunsAvx2(const char16_t*& units, const char16_t* end,
                                                    char* out) {
    const char16_t* at = units;
    while (end - at >= 16) {
        out = WritePrintableAvx2(at, end, out);
        out = WriteThreeBytes(at, end, out);
        if (end - at < 16) break;
        const char16_t* const stop = at + 16;
        out = WritePortableUntil(at, stop, end, out);
        if (at < stop) break;
    }
    // Left dirty, the upper halves of the vector registers slow every SSE instruction after.
    _mm256_zeroupper();
    units = at;
    return WritePortable(units, end, out);
}

#endif

}  // namespace

char* WriteUnescapedRun(const char16_t*& units, const char16_t* end, char* out) {
    static const WriteUnescapedRunFn write = AvailableUnescapedRunWriters().back().write;
    return write(units, end, out);
}

std::vector<UnescapedRunWriter> AvailableUnescapedRunWriters() {
    std::vector<UnescapedRunWriter> writers{{"portable", WritePortable}};
#if defined(TARNWICK_X86_VECTORS)
    __builtin_cpu_init();  // may run while static objects are made, before the features are read
    if (__builtin_cpu_supports("ssse3")) writers.push_back({"ssse3", WriteSsse3});
    if (__builtin_cpu_supports("avx2"))
        writers.push_back({"avx2", WriteRunsAvx2<WriteThreeByteAvx2>});
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512vbmi"))
        writers.push_back({"avx512vbmi", WriteRunsAvx2<WriteThreeByteAvx512>});
#endif
    return writers;
}
