/*
 * Parses in one pass over a shortened view: white space, then a sign, then digits gathered in 64
 * bits and fitted to 32 at the end.
 */
#include "platform/windows/ScanNumber.h"

#include <algorithm>
#include <cstdint>

namespace {

constexpr std::size_t kScannedUnits = 63;

// The white space of the wide C library: the ASCII controls and space, and the Unicode spaces.
bool IsWhiteSpace(char16_t unit) {
    switch (unit) {
        case 0x0009:
        case 0x000A:
        case 0x000B:
        case 0x000C:
        case 0x000D:
        case 0x0020:
        case 0x0085:
        case 0x00A0:
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000:
            return true;
        default:
            return unit >= 0x2000 && unit <= 0x200A;
    }
}

}  // namespace

bool ScanUnsignedLong(std::u16string_view text, std::uint32_t& value) {
    text = text.substr(0, std::min(text.size(), kScannedUnits));
    std::size_t i = 0;
    while (i < text.size() && IsWhiteSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
    const std::size_t firstDigit = i;
    std::uint64_t magnitude = 0;
    bool tooLarge = false;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        magnitude = magnitude * 10 + static_cast<unsigned>(text[i] - u'0');
        // Capping here keeps the 64-bit sum from overflowing however many digits follow: the next
        // step reaches at most 42949672959.
        if (magnitude > 0xFFFFFFFFu) {
            tooLarge = true;
            magnitude = 0xFFFFFFFFu;
        }
    }
    if (i == firstDigit) return false;
    // Overflow wins over the sign, so "-4294967296" gives 4294967295. Otherwise "-1" gives
    // 4294967296 - 1 = 4294967295, and "-0" gives 4294967296, which the cast turns into 0.
    if (tooLarge)
        value = 0xFFFFFFFFu;
    else
        value = static_cast<std::uint32_t>(negative ? (0x100000000u - magnitude) : magnitude);
    return true;
}
