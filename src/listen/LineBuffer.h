#pragma once
// A line put together in place. Its storage is kept from line to line, so that once the longest
// line has been seen a read costs no allocation, and it is never filled before it is written.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

class CLineBuffer {
public:
    void Clear() { m_nUsed = 0; }
    void Append(std::string_view bytes);
    void AppendNumber(std::uint64_t number);
    // Appends what `write` makes of `units`: at most kMostEncodedBytesPerUnit bytes a unit.
    void AppendEncoded(std::u16string_view units, char* (*write)(std::u16string_view, char*));

    std::size_t Size() const { return m_nUsed; }
    // Valid until the next Append.
    char* Data() { return m_pBytes.get(); }

private:
    // Room for `bytes` more behind what is used.
    char* Room(std::size_t bytes);

    std::unique_ptr<char[]> m_pBytes;
    std::size_t m_nCapacity = 0;
    std::size_t m_nUsed = 0;
};
