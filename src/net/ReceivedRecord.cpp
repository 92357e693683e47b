#include "net/ReceivedRecord.h"

#include <cstring>

#include "net/TextUnits.h"

namespace {

constexpr std::size_t kFieldUnits = kFirstTextFieldBytes / 2;

// Units a text from byte `from` can have at most: every pair, and an odd last byte of its own.
std::size_t MostUnitsFrom(std::size_t count, std::size_t from) {
    return from < count ? (count - from + 1) / 2 : 0;
}

// Copies the text that starts at byte `from` to out and returns its length in code units.
std::size_t CopyText(const unsigned char* bytes, std::size_t count, std::size_t from,
                     char16_t* out) {
    if (from >= count) return 0;
    const std::size_t pairs = (count - from) / 2;
    const std::size_t units = CopyTextUnits(bytes + from, pairs, out);
    // An odd count leaves a last byte without a partner: it is the unit of its own value.
    if (units == pairs && (count - from) % 2 == 1 && bytes[count - 1] != 0) {
        out[units] = static_cast<char16_t>(bytes[count - 1]);
        return units + 1;
    }
    return units;
}

// Writes the display text to out, which has room for the longest one, and returns its length.
std::size_t WriteDisplayText(const unsigned char* bytes, std::size_t count, char16_t* out) {
    const std::size_t first = CopyText(bytes, count, 0, out);
    out[first] = u':';
    char16_t* secondOut = out + first + 1;
    if (first > kFieldUnits) {
        // The first text ran on through the second one, so both end at the same NUL: the second
        // text is the first one's tail, already copied.
        const std::size_t second = first - kFieldUnits;
        std::memcpy(secondOut, out + kFieldUnits, second * sizeof(char16_t));
        return first + 1 + second;
    }
    return first + 1 + CopyText(bytes, count, kFirstTextFieldBytes, secondOut);
}

// Texts that end early in a long read would otherwise keep room for the longest display text
// while the window shows them.
constexpr std::size_t kSpareUnitsKept = 1024;

}  // namespace

std::u16string FormatReceivedRecord(const unsigned char* bytes, std::size_t count) {
    const std::size_t longest =
        MostUnitsFrom(count, 0) + 1 + MostUnitsFrom(count, kFirstTextFieldBytes);
    std::u16string text;
#if defined(__cpp_lib_string_resize_and_overwrite)
    // Sized without being filled first: filling would write the longest text twice.
    text.resize_and_overwrite(longest, [bytes, count](char16_t* out, std::size_t) {
        return WriteDisplayText(bytes, count, out);
    });
#else
    text.resize(longest);
    text.resize(WriteDisplayText(bytes, count, text.data()));
#endif
    if (text.capacity() - text.size() > kSpareUnitsKept) text.shrink_to_fit();
    return text;
}
