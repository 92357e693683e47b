#include "listen/RecordTexts.h"

#include <algorithm>

#include "net/ReceivedRecord.h"
#include "net/TextUnits.h"

namespace {

constexpr std::size_t kFieldUnits = kFirstTextFieldBytes / 2;

}  // namespace

bool ReceivedParts::DisplayTextIs(std::u16string_view text) const {
    return text.size() == first.size() + 1 + second.size() && text.starts_with(first) &&
           text[first.size()] == u':' && text.ends_with(second);
}

ReceivedParts RecordTexts::Read(const unsigned char* bytes, std::size_t count) {
    // The first text in the field, and the second text from the field's end on, behind it: when
    // the field holds no NUL, the two copies lie end to end and are the first text that runs on.
    const std::size_t units = std::max(kFieldUnits, (count + 1) / 2);
    if (m_capacity < units) {
        m_units = std::make_unique_for_overwrite<char16_t[]>(units);
        m_capacity = units;
    }
    char16_t* const field = m_units.get();
    char16_t* const behind = field + kFieldUnits;
    const std::size_t inField =
        CopyTextFrom(bytes, std::min(count, kFirstTextFieldBytes), 0, field);
    const std::size_t second = CopyTextFrom(bytes, count, kFirstTextFieldBytes, behind);
    ReceivedParts parts;
    parts.first = {field, inField == kFieldUnits ? kFieldUnits + second : inField};
    parts.second = {behind, second};
    // The second text stopped either at a NUL code unit or where the bytes ran out; only a NUL
    // leaves bytes behind where it stopped: a whole pair, or an odd last byte, which is a code
    // unit of its own value and so stopped the text only by being 0.
    const std::size_t stoppedAt = kFirstTextFieldBytes + 2 * second;
    parts.secondEnded = stoppedAt < count;
    parts.afterEnd = stoppedAt + 2 < count ? count - stoppedAt - 2 : 0;
    return parts;
}
