#include "listen/LineBuffer.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "listen/LineEncoding.h"

char* CLineBuffer::Room(std::size_t bytes) {
    if (m_nCapacity - m_nUsed < bytes) {
        const std::size_t capacity = std::max(m_nUsed + bytes, 2 * m_nCapacity);
        auto grown = std::make_unique_for_overwrite<char[]>(capacity);
        if (m_nUsed > 0) std::memcpy(grown.get(), m_pBytes.get(), m_nUsed);
        m_pBytes = std::move(grown);
        m_nCapacity = capacity;
    }
    return m_pBytes.get() + m_nUsed;
}

void CLineBuffer::Append(std::string_view bytes) {
    char* at = Room(bytes.size());
    if (!bytes.empty()) std::memcpy(at, bytes.data(), bytes.size());
    m_nUsed += bytes.size();
}

void CLineBuffer::AppendNumber(std::uint64_t number) {
    constexpr std::size_t kDigits = 20;
    char* at = Room(kDigits);
    m_nUsed =
        static_cast<std::size_t>(std::to_chars(at, at + kDigits, number).ptr - m_pBytes.get());
}

void CLineBuffer::AppendEncoded(std::u16string_view units,
                                char* (*write)(std::u16string_view, char*)) {
    char* at = Room(units.size() * kMostEncodedBytesPerUnit);
    m_nUsed = static_cast<std::size_t>(write(units, at) - m_pBytes.get());
}
