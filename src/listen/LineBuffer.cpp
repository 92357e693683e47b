/*
 * Builds an output line in one growing block: each append asks Room for the most bytes it may
 * need, writes there in place, then sets m_used to where the writing stopped, so spare room serves
 * the next append.
 */
#include "listen/LineBuffer.h"

#include <algorithm>
#include <charconv>
#include <cstring>

char* LineBuffer::Room(std::size_t bytes) {
    if (m_capacity - m_used < bytes) {
        // At least doubling keeps copies rare: with 90 of 100 bytes used, a request for 30 gives
        // 200, not 120.
        const std::size_t capacity = std::max(m_used + bytes, 2 * m_capacity);
        auto grown = std::make_unique_for_overwrite<char[]>(capacity);
        if (m_used > 0) std::memcpy(grown.get(), m_bytes.get(), m_used);
        m_bytes = std::move(grown);
        m_capacity = capacity;
    }
    return m_bytes.get() + m_used;
}

void LineBuffer::Append(std::string_view bytes) {
    char* at = Room(bytes.size());
    if (!bytes.empty()) std::memcpy(at, bytes.data(), bytes.size());
    m_used += bytes.size();
}

void LineBuffer::AppendNumber(std::uint64_t number) {
    // The largest value, 18446744073709551615, has 20 digits, so to_chars cannot run out of room.
    constexpr std::size_t kDigits = 20;
    char* at = Room(kDigits);
    m_used = static_cast<std::size_t>(std::to_chars(at, at + kDigits, number).ptr - m_bytes.get());
}

void LineBuffer::AppendMade(std::size_t most, const unsigned char* bytes, std::size_t count,
                            char* (*write)(const unsigned char*, std::size_t, char*)) {
    char* at = Room(most);
    m_used = static_cast<std::size_t>(write(bytes, count, at) - m_bytes.get());
}

void LineBuffer::AppendTime(EventTime time, char* (*write)(EventTime, char*)) {
    char* at = Room(kMostTimeBytes);
    m_used = static_cast<std::size_t>(write(time, at) - m_bytes.get());
}

// The event name goes in unescaped, and the object stays open for the caller to add members and
// close.
void AppendJsonEventHead(LineBuffer& line, std::string_view event, EventTime time) {
    line.Append(R"({"event":")");
    line.Append(event);
    line.Append(R"(","time":)");
    line.AppendTime(time, WriteJsonTime);
}
