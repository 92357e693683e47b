/*
 * Splits a text into lines by jumping from break to break. Build records what lies before each CR
 * or LF that FindLineBreak returns, then the rest of the text as the last line. LineOf searches
 * those records by halving, which relies on their starts ascending from 0.
 */
#include "platform/controls/textview/LineIndex.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/controls/textview/CodeUnits.h"

void LineIndex::Build(std::u16string_view text) {
    m_lines.clear();
    m_longest = 0;
    const std::size_t size = text.size();
    std::size_t start = 0;
    for (std::size_t i = FindLineBreak(text, 0); i < size; i = FindLineBreak(text, start)) {
        m_lines.push_back({start, i - start});
        m_longest = std::max(m_longest, i - start);
        // CR LF counts as one break: "a\r\nb" gives {0, 1} and {3, 1}, with no empty line between.
        if (text[i] == u'\r' && i + 1 < size && text[i + 1] == u'\n') ++i;
        start = i + 1;
    }
    m_lines.push_back({start, size - start});
    m_longest = std::max(m_longest, size - start);
}

std::size_t LineIndex::LineOf(std::size_t offset) const {
    const auto after =
        std::upper_bound(m_lines.begin(), m_lines.end(), offset,
                         [](std::size_t value, const Line& line) { return value < line.start; });
    // The first line starts at 0, so `after` is never begin() and the subtraction cannot wrap.
    return static_cast<std::size_t>(after - m_lines.begin()) - 1;
}

std::size_t FindLineBreak(std::u16string_view text, std::size_t from) {
    const char16_t* units = text.data();
    const std::size_t size = text.size();
    std::size_t i = from;
#if defined(__SSE2__)
    // 32 units at a time: a unit of at most 13 (CR) becomes zero when 13 is taken from it with
    // unsigned saturation, so only blocks that hold such a unit are looked at unit by unit.
    const __m128i thirteen = _mm_set1_epi16(13);
    const __m128i zero = _mm_setzero_si128();
    const auto small = [&](std::size_t at) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + at));
        return _mm_cmpeq_epi16(_mm_subs_epu16(block, thirteen), zero);
    };
    for (; i + 32 <= size; i += 32) {
        const __m128i any = _mm_or_si128(_mm_or_si128(small(i), small(i + 8)),
                                         _mm_or_si128(small(i + 16), small(i + 24)));
        if (_mm_movemask_epi8(any) == 0) continue;
        // A tab (9) passes the block test too, so this loop may find no break and the scan goes
        // on.
        for (std::size_t k = i; k < i + 32; ++k)
            if (IsLineBreak(units[k])) return k;
    }
#endif
    // With SSE2 fewer than 32 units are left here, too few for a full block load.
    for (; i < size; ++i)
        if (IsLineBreak(units[i])) return i;
    return size;
}
