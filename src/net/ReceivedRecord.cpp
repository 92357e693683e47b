#include "net/ReceivedRecord.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "net/TextUnits.h"

namespace {

constexpr std::size_t kFieldUnits = kFirstTextFieldBytes / 2;

// Units a text from byte `from` can have at most: every pair, and an odd last byte of its own.
std::size_t MostUnitsFrom(std::size_t count, std::size_t from) {
    return from < count ? (count - from + 1) / 2 : 0;
}

// Writes the display text to out, which has room for the longest one, and returns its length.
std::size_t WriteDisplayText(const unsigned char* bytes, std::size_t count, char16_t* out) {
    const std::size_t first = CopyTextFrom(bytes, count, 0, out);
    out[first] = u':';
    char16_t* secondOut = out + first + 1;
    if (first > kFieldUnits) {
        // The first text ran on through the second one, so both end at the same NUL: the second
        // text is the first one's tail, already copied.
        const std::size_t second = first - kFieldUnits;
        std::memcpy(secondOut, out + kFieldUnits, second * sizeof(char16_t));
        return first + 1 + second;
    }
    return first + 1 + CopyTextFrom(bytes, count, kFirstTextFieldBytes, secondOut);
}

// Texts shorter than this are put together on the stack and the display text is allocated at its
// own size. Only longer ones are written straight into a string with room for the longest
// display text of the read, which a read of 100000 bytes showing a few letters would otherwise
// allocate (200 KB) every time.
constexpr std::size_t kShortTextUnits = 256;

// Copies the text from byte `from` to out, which has room for kShortTextUnits units, when it is
// shorter than that; gives nothing when it may be longer.
std::optional<std::size_t> CopyShortText(const unsigned char* bytes, std::size_t count,
                                         std::size_t from, char16_t* out) {
    const std::size_t end = std::min(count, from + 2 * kShortTextUnits);
    const std::size_t units = CopyTextFrom(bytes, end, from, out);
    if (units == kShortTextUnits) return std::nullopt;
    return units;
}

// A long text that ends early in a long read would otherwise keep the room for the longest
// display text while the window shows it.
constexpr std::size_t kSpareUnitsKept = 1024;

std::u16string LongDisplayText(const unsigned char* bytes, std::size_t count) {
    const std::size_t longest =
        MostUnitsFrom(count, 0) + 1 + MostUnitsFrom(count, kFirstTextFieldBytes);
    std::u16string text;
    // Sized without being filled first: filling would write the longest text twice.
    text.resize_and_overwrite(longest, [bytes, count](char16_t* out, std::size_t) {
        return WriteDisplayText(bytes, count, out);
    });
    if (text.capacity() - text.size() > kSpareUnitsKept) text.shrink_to_fit();
    return text;
}

}  // namespace

std::u16string FormatReceivedRecord(const unsigned char* bytes, std::size_t count) {
    char16_t first[kShortTextUnits];
    char16_t second[kShortTextUnits];
    const std::optional<std::size_t> firstUnits = CopyShortText(bytes, count, 0, first);
    if (!firstUnits) return LongDisplayText(bytes, count);
    const char16_t* secondText = second;
    std::optional<std::size_t> secondUnits;
    if (*firstUnits > kFieldUnits) {
        secondText = first + kFieldUnits;  // the first text ran on through the second one
        secondUnits = *firstUnits - kFieldUnits;
    } else {
        secondUnits = CopyShortText(bytes, count, kFirstTextFieldBytes, second);
        if (!secondUnits) return LongDisplayText(bytes, count);
    }
    std::u16string text;
    text.reserve(*firstUnits + 1 + *secondUnits);
    text.append(first, *firstUnits).append(1, u':').append(secondText, *secondUnits);
    return text;
}
