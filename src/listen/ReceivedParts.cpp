#include "listen/ReceivedParts.h"

#include <algorithm>

#include "net/ReceivedRecord.h"

namespace {

constexpr std::size_t kFieldUnits = kFirstTextFieldBytes / 2;

// The code units before the first text's NUL when its field holds one.
std::size_t FirstEndedInField(const unsigned char* bytes, std::size_t count, bool& ended) {
    const std::size_t pairs = std::min(count, kFirstTextFieldBytes) / 2;
    for (std::size_t unit = 0; unit < pairs; ++unit) {
        if (bytes[2 * unit] == 0 && bytes[2 * unit + 1] == 0) {
            ended = true;
            return unit;
        }
    }
    ended = false;
    return 0;
}

}  // namespace

ReceivedParts SplitReceived(const unsigned char* bytes, std::size_t count,
                            std::u16string_view displayText) {
    // The display text is the first text, a colon and the second text. When the first text
    // ended in its field the colon follows it; otherwise the first text is its 20 field units
    // and then the second text, so the display text holds the second text twice around the
    // colon (or, for a read that ends within the field, not at all).
    bool endedInField = false;
    const std::size_t firstInField = FirstEndedInField(bytes, count, endedInField);
    const std::size_t units = displayText.size() - 1;
    std::size_t secondUnits = 0;
    if (endedInField) {
        secondUnits = units - firstInField;
    } else if (units > kFieldUnits) {
        secondUnits = (units - kFieldUnits) / 2;
    }
    ReceivedParts parts;
    parts.first = displayText.substr(0, units - secondUnits);
    parts.second = displayText.substr(units + 1 - secondUnits);
    // The second text stopped either at a NUL code unit or where the bytes ran out; only a NUL
    // leaves bytes behind where it stopped: a whole pair, or an odd last byte, which is a code
    // unit of its own value and so stopped the text only by being 0.
    const std::size_t stoppedAt = kFirstTextFieldBytes + 2 * secondUnits;
    parts.secondEnded = stoppedAt < count;
    parts.afterEnd = stoppedAt + 2 < count ? count - stoppedAt - 2 : 0;
    return parts;
}
