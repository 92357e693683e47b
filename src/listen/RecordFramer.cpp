#include "listen/RecordFramer.h"

#include <algorithm>
#include <cstring>

#include "net/ReceivedRecord.h"

namespace {

bool IsNulUnit(const unsigned char* unit) {
    return unit[0] == 0 && unit[1] == 0;
}

// Whether one of the four code units in `word` (eight bytes from an even offset) is 0x0000:
// the borrow of a unit that was 0 leaves its top bit set where the unit's own was clear. It can
// mark a unit beside a NUL as well, so a word it finds is looked at unit by unit.
bool HoldsNulUnit(std::uint64_t word) {
    constexpr std::uint64_t kOnes = 0x0001000100010001;
    constexpr std::uint64_t kTops = 0x8000800080008000;
    return ((word - kOnes) & ~word & kTops) != 0;
}

}  // namespace

// The offset of the first NUL code unit in `bytes[0..count)` at `from` or at an even distance
// after it, or `count` when there is none.
std::size_t FindNulUnit(const unsigned char* bytes, std::size_t count, std::size_t from) {
    std::size_t at = from;
    // A long second text is searched eight bytes at a time.
    for (; count >= 8 && at <= count - 8; at += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes + at, sizeof word);
        if (HoldsNulUnit(word)) break;
    }
    for (; at + 1 < count; at += 2)
        if (IsNulUnit(bytes + at)) return at;
    return count;
}

std::size_t LayoutRecordLength(const unsigned char* bytes, std::size_t count, std::size_t from) {
    const std::size_t nul = FindNulUnit(bytes, count, std::max(from, kFirstTextFieldBytes));
    return nul < count ? nul + 2 : 0;
}

std::size_t RecordFramer::WholeRecordLength(const unsigned char* bytes, std::size_t count) const {
    if (m_framing.kind == FramingKind::Fixed) return count >= m_framing.size ? m_framing.size : 0;
    return LayoutRecordLength(bytes, count);
}

void RecordFramer::Keep(const unsigned char* bytes, std::size_t count) {
    m_kept.assign(bytes, bytes + count);
    m_keptReads = 1;
    m_searchFrom = NextSearch(count);
}

std::size_t RecordFramer::NextSearch(std::size_t kept) {
    // The units below the last that is not yet whole have been searched.
    return std::max(kFirstTextFieldBytes, kept & ~std::size_t{1});
}

std::size_t RecordFramer::Continue(const unsigned char* bytes, std::size_t count, bool& whole) {
    ++m_keptReads;
    const std::size_t kept = m_kept.size();
    std::size_t take = count;
    if (m_framing.kind == FramingKind::Fixed) {
        take = std::min(count, m_framing.size - kept);
        whole = kept + take == m_framing.size;
    } else {
        // The record may grow to the largest size, and no further.
        const std::size_t room = std::min(count, kLargestRecord - kept);
        // How many bytes of this read the record takes, up to and including its NUL; 0: none
        // ends it.
        std::size_t end = 0;
        if (m_searchFrom < kept) {
            // An odd number of bytes kept: the last of them and the first of this read are a
            // unit; the units after it start at this read's second byte.
            if (m_kept[kept - 1] == 0 && bytes[0] == 0) end = 1;
        }
        if (end == 0) {
            const std::size_t from = m_searchFrom < kept ? 1 : m_searchFrom - kept;
            const std::size_t nul = FindNulUnit(bytes, room, from);
            if (nul < room) end = nul + 2;
        }
        whole = end != 0;
        take = whole ? end : room;
        if (!whole) m_searchFrom = NextSearch(kept + take);
    }
    m_kept.insert(m_kept.end(), bytes, bytes + take);
    return take;
}
