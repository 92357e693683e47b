/*
 * Each search here goes through a text from surrogate to surrogate and stops at the first that is
 * not a high half followed by a low one. The portable search tests unit by unit; the vector
 * searches share HoldsSkipping, which leaves the run of ordinary units to the skip function given
 * as its template argument and judges the surrogates itself. AvailableLoneSurrogateSearches lists
 * them in rising order of speed, and HoldsLoneSurrogate keeps the last one from its first call on.
 */
#include "listen/LoneSurrogates.h"

#include <bit>
#include <cstdint>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define TARNWICK_X86_VECTORS 1
#endif

namespace {

bool IsSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDFFF;
}

bool IsHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool IsLowSurrogate(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

bool HoldsPortable(std::u16string_view units) {
    for (std::size_t at = 0; at < units.size(); ++at) {
        if (!IsSurrogate(units[at])) continue;
        // The size is tested before units[at + 1] is read. D83D DE00 passes as a pair, while DE00
        // D83D is already lone at its first unit.
        if (!IsHighSurrogate(units[at]) || at + 1 == units.size() || !IsLowSurrogate(units[at + 1]))
            return true;
        // Steps over the low half too, which would count as lone on the next pass.
        ++at;
    }
    return false;
}

#if defined(TARNWICK_X86_VECTORS)

// The first surrogate from `at` on, or `end`: the units before it are no surrogates.
using SkipFn = const char16_t* (*)(const char16_t* at, const char16_t* end);

const char16_t* SkipUnitByUnit(const char16_t* at, const char16_t* end) {
    while (at < end && !IsSurrogate(*at)) ++at;
    return at;
}

// From one surrogate found to the next: a pair is passed whole, anything else is lone.
template <SkipFn Skip>
bool HoldsSkipping(std::u16string_view units) {
    const char16_t* at = units.data();
    const char16_t* const end = at + units.size();
    while ((at = Skip(at, end)) != end) {
        if (!IsHighSurrogate(*at) || end - at < 2 || !IsLowSurrogate(at[1])) return true;
        at += 2;
    }
    return false;
}

// A surrogate is a unit whose top five bits are 11011. Every x86-64 processor has SSE2.
__m128i SurrogatesSse2(const char16_t* at) {
    const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    // 0xDC00 masked with 0xF800 is 0xD800, a hit; 0xD7FF gives 0xD000 and 0xE000 stays 0xE000,
    // both misses.
    return _mm_cmpeq_epi16(_mm_and_si128(units, _mm_set1_epi16(static_cast<short>(0xF800))),
                           _mm_set1_epi16(static_cast<short>(0xD800)));
}

// Two bits a unit.
std::uint64_t MaskSse2(__m128i hits) {
    return static_cast<std::uint32_t>(_mm_movemask_epi8(hits));
}

// 32 units a step.
const char16_t* SkipSse2(const char16_t* at, const char16_t* end) {
    for (; end - at >= 32; at += 32) {
        const __m128i a = SurrogatesSse2(at);
        const __m128i b = SurrogatesSse2(at + 8);
        const __m128i c = SurrogatesSse2(at + 16);
        const __m128i d = SurrogatesSse2(at + 24);
        if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d))) == 0) continue;
        // Four masks of 16 bits fill the 64 in text order, so the lowest set bit belongs to the
        // first surrogate: unit 9 sets bits 18 and 19, and 18 / 2 is 9.
        const std::uint64_t mask =
            MaskSse2(a) | MaskSse2(b) << 16 | MaskSse2(c) << 32 | MaskSse2(d) << 48;
        return at + std::countr_zero(mask) / 2;
    }
    return SkipUnitByUnit(at, end);
}

__attribute__((target("avx2"))) __m256i SurrogatesAvx2(const char16_t* at) {
    const __m256i units = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    return _mm256_cmpeq_epi16(
        _mm256_and_si256(units, _mm256_set1_epi16(static_cast<short>(0xF800))),
        _mm256_set1_epi16(static_cast<short>(0xD800)));
}

__attribute__((target("avx2"))) std::uint64_t MaskAvx2(__m256i hits) {
    // The unsigned 32-bit cast keeps a hit in the top byte from sign-extending into the half where
    // the caller puts the next vector's mask.
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(hits));
}

// 64 units a step.
__attribute__((target("avx2"))) const char16_t* SkipAvx2(const char16_t* at, const char16_t* end) {
    const char16_t* found = nullptr;
    for (; end - at >= 64; at += 64) {
        const __m256i a = SurrogatesAvx2(at);
        const __m256i b = SurrogatesAvx2(at + 16);
        const __m256i c = SurrogatesAvx2(at + 32);
        const __m256i d = SurrogatesAvx2(at + 48);
        if (_mm256_testz_si256(_mm256_or_si256(_mm256_or_si256(a, b), _mm256_or_si256(c, d)),
                               _mm256_set1_epi8(-1)))
            continue;
        const std::uint64_t first = MaskAvx2(a) | MaskAvx2(b) << 32;
        const std::uint64_t second = MaskAvx2(c) | MaskAvx2(d) << 32;
        // Unit 40 sets bits 16 and 17 of the second mask: 32 + 16 / 2 is 40.
        found =
            first != 0 ? at + std::countr_zero(first) / 2 : at + 32 + std::countr_zero(second) / 2;
        // Leaves by break, not return, so that the upper halves are cleared on this way out too.
        break;
    }
    // Left dirty, the upper halves of the vector registers slow every SSE instruction after.
    _mm256_zeroupper();
    return found != nullptr ? found : SkipUnitByUnit(at, end);
}

#endif

}  // namespace

bool HoldsLoneSurrogate(std::u16string_view units) {
    static const HoldsLoneSurrogateFn holds = AvailableLoneSurrogateSearches().back().holds;
    return holds(units);
}

std::vector<LoneSurrogateSearch> AvailableLoneSurrogateSearches() {
    std::vector<LoneSurrogateSearch> searches{{"portable", HoldsPortable}};
#if defined(TARNWICK_X86_VECTORS)
    searches.push_back({"sse2", HoldsSkipping<SkipSse2>});
    __builtin_cpu_init();  // may run while static objects are made, before the features are read
    // SkipAvx2 and its helpers are compiled for AVX2 whatever the build targets, so they may be
    // listed only where the processor has it.
    if (__builtin_cpu_supports("avx2")) searches.push_back({"avx2", HoldsSkipping<SkipAvx2>});
#endif
    return searches;
}
