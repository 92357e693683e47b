#pragma once
// The records that came since the window last read them out to a screen reader: each
// announcement says how many, and the count starts anew from it.

#include <cstdint>
#include <utility>

class UnannouncedRecords {
public:
    void Count() { ++m_count; }
    // How many came since the last Take; none from now on.
    std::uint64_t Take() { return std::exchange(m_count, 0); }

private:
    std::uint64_t m_count = 0;
};
