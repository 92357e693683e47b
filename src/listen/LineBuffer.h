#pragma once
// A line of the terminal program's output, put together in place, and the start of every JSON
// event's object. Standard library only.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "listen/EventTime.h"
#include "listen/LineEncoding.h"

// A line put together in place. Its storage is kept from line to line, so that once the longest
// line has been seen a read costs no allocation, and it is never filled before it is written.
class LineBuffer {
public:
    void Clear() { m_used = 0; }
    void Append(std::string_view bytes);
    void AppendNumber(std::uint64_t number);
    // Appends what `write` makes of `bytes[0..count)`: at most `most` bytes.
    void AppendMade(std::size_t most, const unsigned char* bytes, std::size_t count,
                    char* (*write)(const unsigned char*, std::size_t, char*));
    // Appends `time` as `write` (WriteJsonTime or WritePlainTime) makes it.
    void AppendTime(EventTime time, char* (*write)(EventTime, char*));
    // Appends what `write(units, out)` makes of `units`, as the writers of LineEncoding do: at
    // most kMostEncodedBytesPerUnit bytes a unit.
    template <typename Write>
    void AppendEncoded(std::u16string_view units, Write write) {
        char* at = Room(units.size() * kMostEncodedBytesPerUnit);
        m_used = static_cast<std::size_t>(write(units, at) - m_bytes.get());
    }

    std::size_t Size() const { return m_used; }
    // Valid until the next Append.
    char* Data() { return m_bytes.get(); }

private:
    // Room for `bytes` more behind what is used.
    char* Room(std::size_t bytes);

    std::unique_ptr<char[]> m_bytes;
    std::size_t m_capacity = 0;
    std::size_t m_used = 0;
};

// Starts the JSON object of an event: {"event":"NAME","time":T, with T as WriteJsonTime writes it.
void AppendJsonEventHead(LineBuffer& line, std::string_view event, EventTime time);
