#include "net/TextUnits.h"

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define TARNWICK_X86_VECTORS 1
#endif

namespace {

// Goes on from unit `unit` a few units at a time; also finishes the vector copies, whose last
// block (the one holding the NUL, or fewer units than a block) is left to it.
std::size_t CopyFrom(const unsigned char* bytes, std::size_t units, char16_t* out,
                     std::size_t unit) {
    if constexpr (std::endian::native == std::endian::little) {
        // Four units in a 64-bit word; a zero 16-bit lane is a NUL code unit. The lanes are the
        // byte pairs in memory order, so the word is also the units as they are stored.
        constexpr std::uint64_t kOnes = 0x0001000100010001ULL;
        constexpr std::uint64_t kHighs = 0x8000800080008000ULL;
        for (; unit + 4 <= units; unit += 4) {
            std::uint64_t word;
            std::memcpy(&word, bytes + 2 * unit, sizeof word);
            if ((word - kOnes) & ~word & kHighs) break;
            std::memcpy(out + unit, &word, sizeof word);
        }
    }
    for (; unit < units; ++unit) {
        const auto value = static_cast<char16_t>(bytes[2 * unit] | bytes[2 * unit + 1] << 8);
        if (value == 0) break;
        out[unit] = value;
    }
    return unit;
}

std::size_t CopyPortable(const unsigned char* bytes, std::size_t units, char16_t* out) {
    return CopyFrom(bytes, units, out, 0);
}

#if defined(TARNWICK_X86_VECTORS)

// 32 units (64 bytes) a block: a block is stored only when none of its 16-bit lanes is zero.
std::size_t CopySse2(const unsigned char* bytes, std::size_t units, char16_t* out) {
    const __m128i zero = _mm_setzero_si128();
    std::size_t unit = 0;
    for (; unit + 32 <= units; unit += 32) {
        const auto* from = reinterpret_cast<const __m128i*>(bytes + 2 * unit);
        const __m128i a = _mm_loadu_si128(from);
        const __m128i b = _mm_loadu_si128(from + 1);
        const __m128i c = _mm_loadu_si128(from + 2);
        const __m128i d = _mm_loadu_si128(from + 3);
        const __m128i nul =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(a, zero), _mm_cmpeq_epi16(b, zero)),
                         _mm_or_si128(_mm_cmpeq_epi16(c, zero), _mm_cmpeq_epi16(d, zero)));
        if (_mm_movemask_epi8(nul) != 0) break;
        auto* to = reinterpret_cast<__m128i*>(out + unit);
        _mm_storeu_si128(to, a);
        _mm_storeu_si128(to + 1, b);
        _mm_storeu_si128(to + 2, c);
        _mm_storeu_si128(to + 3, d);
    }
    return CopyFrom(bytes, units, out, unit);
}

// 64 units (128 bytes) a block.
__attribute__((target("avx2"))) std::size_t CopyAvx2(const unsigned char* bytes, std::size_t units,
                                                     char16_t* out) {
    const __m256i zero = _mm256_setzero_si256();
    std::size_t unit = 0;
    for (; unit + 64 <= units; unit += 64) {
        const auto* from = reinterpret_cast<const __m256i*>(bytes + 2 * unit);
        const __m256i a = _mm256_loadu_si256(from);
        const __m256i b = _mm256_loadu_si256(from + 1);
        const __m256i c = _mm256_loadu_si256(from + 2);
        const __m256i d = _mm256_loadu_si256(from + 3);
        const __m256i nul = _mm256_or_si256(
            _mm256_or_si256(_mm256_cmpeq_epi16(a, zero), _mm256_cmpeq_epi16(b, zero)),
            _mm256_or_si256(_mm256_cmpeq_epi16(c, zero), _mm256_cmpeq_epi16(d, zero)));
        if (_mm256_movemask_epi8(nul) != 0) break;
        auto* to = reinterpret_cast<__m256i*>(out + unit);
        _mm256_storeu_si256(to, a);
        _mm256_storeu_si256(to + 1, b);
        _mm256_storeu_si256(to + 2, c);
        _mm256_storeu_si256(to + 3, d);
    }
    // The compiler does not clear the upper halves of the vector registers on leaving a function
    // of its own target, and left dirty they slow every SSE instruction after it in the program.
    _mm256_zeroupper();
    return CopyFrom(bytes, units, out, unit);
}

#endif

}  // namespace

std::size_t CopyTextUnits(const unsigned char* bytes, std::size_t units, char16_t* out) {
    static const CopyTextUnitsFn copy = AvailableTextUnitCopiers().back().copy;
    return copy(bytes, units, out);
}

std::vector<TextUnitCopier> AvailableTextUnitCopiers() {
    std::vector<TextUnitCopier> copiers{{"portable", CopyPortable}};
#if defined(TARNWICK_X86_VECTORS)
    // Every x86-64 processor has SSE2.
    copiers.push_back({"sse2", CopySse2});
    __builtin_cpu_init();  // may run while static objects are made, before the features are read
    if (__builtin_cpu_supports("avx2")) copiers.push_back({"avx2", CopyAvx2});
#endif
    return copiers;
}

std::size_t CopyTextFrom(const unsigned char* bytes, std::size_t count, std::size_t from,
                         char16_t* out) {
    if (from >= count) return 0;
    const std::size_t pairs = (count - from) / 2;
    const std::size_t units = CopyTextUnits(bytes + from, pairs, out);
    if (units == pairs && (count - from) % 2 == 1 && bytes[count - 1] != 0) {
        out[units] = static_cast<char16_t>(bytes[count - 1]);
        return units + 1;
    }
    return units;
}
