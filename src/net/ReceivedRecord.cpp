#include "net/ReceivedRecord.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Number of code units from `from` up to the first NUL code unit or the end of the bytes; the
// last byte of an odd count counts as a code unit of its own value.
std::size_t TextLength(const unsigned char* bytes, std::size_t count, std::size_t from) {
    if (from >= count) return 0;
    const unsigned char* p = bytes + from;
    const std::size_t available = count - from;
    const std::size_t pairs = available / 2;
    std::size_t unit = 0;
#if defined(__SSE2__)
    // 64 bytes at a time; a 16-bit lane of zero is a NUL code unit. Lanes line up with code
    // units because both are pairs of adjacent bytes counted from the text's start.
    const __m128i zero = _mm_setzero_si128();
    for (; unit + 32 <= pairs; unit += 32) {
        const unsigned char* q = p + 2 * unit;
        const __m128i a =
            _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(q)), zero);
        const __m128i b =
            _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 16)), zero);
        const __m128i c =
            _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 32)), zero);
        const __m128i d =
            _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 48)), zero);
        if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d))) != 0) break;
    }
#endif
    // Eight bytes at a time, the same lanes in a 64-bit word, whatever the host's byte order.
    constexpr std::uint64_t kOnes = 0x0001000100010001ULL;
    constexpr std::uint64_t kHighs = 0x8000800080008000ULL;
    for (; unit + 4 <= pairs; unit += 4) {
        std::uint64_t word;
        std::memcpy(&word, p + 2 * unit, sizeof word);
        if ((word - kOnes) & ~word & kHighs) break;
    }
    for (; unit < pairs; ++unit) {
        if (p[2 * unit] == 0 && p[2 * unit + 1] == 0) return unit;
    }
    if (available % 2 == 1 && p[available - 1] != 0) return unit + 1;
    return unit;
}

// Copies `units` code units starting at byte `from` to out; each unit is low byte first.
void CopyUnits(const unsigned char* bytes, std::size_t count, std::size_t from, std::size_t units,
               char16_t* out) {
    const std::size_t pairs = std::min(units, (count - from) / 2);
    const unsigned char* p = bytes + from;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(out, p, pairs * 2);
    } else {
        for (std::size_t i = 0; i < pairs; ++i)
            out[i] = static_cast<char16_t>(p[2 * i] | (p[2 * i + 1] << 8));
    }
    if (units > pairs) out[pairs] = static_cast<char16_t>(p[2 * pairs]);  // the odd last byte
}

}  // namespace

std::u16string FormatReceivedRecord(const unsigned char* bytes, std::size_t count) {
    const std::size_t first = TextLength(bytes, count, 0);
    // A first text that runs past its field ends at the same NUL code unit as the second text.
    constexpr std::size_t kFieldUnits = kFirstTextFieldBytes / 2;
    const std::size_t second =
        first > kFieldUnits ? first - kFieldUnits : TextLength(bytes, count, kFirstTextFieldBytes);
    // A zero fill compiles to memset; any other fill value is a slow loop over code units.
    std::u16string text(first + 1 + second, u'\0');
    if (first > 0) CopyUnits(bytes, count, 0, first, text.data());
    text[first] = u':';
    if (first > kFieldUnits) {
        std::memcpy(text.data() + first + 1, text.data() + kFieldUnits, second * sizeof(char16_t));
    } else if (second > 0) {
        CopyUnits(bytes, count, kFirstTextFieldBytes, second, text.data() + first + 1);
    }
    return text;
}
