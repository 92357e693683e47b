#include "net/TextUnits.h"

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

// Names the copy in test output instead of its raw bytes.
void PrintTo(const TextUnitCopier& copier, std::ostream* os) {
    *os << copier.name;
}

namespace {

// Units without a NUL whose bytes are half zeros: even units have only a high byte, odd units
// only a low one, so every odd unit and the next even one meet in a zero byte pair that is no
// NUL code unit.
std::u16string Units(std::size_t count) {
    std::u16string units;
    for (std::size_t i = 0; i < count; ++i) {
        const auto value = static_cast<char16_t>(1 + i % 255);
        units.push_back(i % 2 == 0 ? static_cast<char16_t>(value << 8) : value);
    }
    return units;
}

// The units as bytes, low byte first, in a heap buffer of exactly their size, so a read past the
// end is an AddressSanitizer error.
std::unique_ptr<unsigned char[]> Bytes(const std::u16string& units) {
    auto bytes = std::make_unique<unsigned char[]>(2 * units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        bytes[2 * i] = static_cast<unsigned char>(units[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<unsigned char>(units[i] >> 8);
    }
    return bytes;
}

constexpr char16_t kUntouched = u'\xFFFF';

class CopyTextUnitsTest : public ::testing::TestWithParam<TextUnitCopier> {
protected:
    // Copies into a buffer filled with kUntouched; returns the buffer, the count in copied.
    std::u16string Copy(const std::u16string& units, std::size_t& copied) {
        const auto bytes = Bytes(units);
        std::u16string out(units.size() + 8, kUntouched);
        copied = GetParam().copy(bytes.get(), units.size(), out.data());
        return out;
    }
};

// Lengths that end inside, at and just past the blocks of every copy (4, 32 and 64 units).
TEST_P(CopyTextUnitsTest, CopiesEveryUnitOfATextWithoutNul) {
    for (std::size_t length = 0; length <= 200; ++length) {
        const std::u16string units = Units(length);
        std::size_t copied = 0;
        const std::u16string out = Copy(units, copied);
        ASSERT_EQ(copied, length);
        ASSERT_EQ(out.substr(0, length), units) << length;
        ASSERT_EQ(out[length], kUntouched) << length;
    }
}

TEST_P(CopyTextUnitsTest, StopsAtANulInAnyPosition) {
    for (std::size_t nul = 0; nul < 200; ++nul) {
        std::u16string units = Units(200);
        units[nul] = u'\0';
        std::size_t copied = 0;
        const std::u16string out = Copy(units, copied);
        ASSERT_EQ(copied, nul);
        ASSERT_EQ(out.substr(0, nul), units.substr(0, nul)) << nul;
        // Nothing is written from the NUL on.
        ASSERT_EQ(out.substr(nul), std::u16string(out.size() - nul, kUntouched)) << nul;
    }
}

#if defined(__x86_64__)
// Whether the upper halves of the 256-bit vector registers hold anything, as the processor keeps
// track of it; nothing when it cannot tell.
__attribute__((target("xsave"))) std::optional<bool> UpperVectorHalvesInUse() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & bit_OSXSAVE)) return std::nullopt;
    if (!__get_cpuid_count(0xD, 1, &a, &b, &c, &d) || !(a & (1u << 2))) return std::nullopt;
    return (_xgetbv(1) & (1u << 2)) != 0;
}
#endif

// Left dirty, the upper halves slow down every SSE instruction run after the copy, anywhere in
// the program.
TEST_P(CopyTextUnitsTest, LeavesTheUpperHalvesOfTheVectorRegistersClean) {
#if defined(__x86_64__)
    const std::u16string units = Units(200);
    const auto bytes = Bytes(units);
    std::u16string out(units.size(), kUntouched);
    GetParam().copy(bytes.get(), units.size(), out.data());
    const std::optional<bool> inUse = UpperVectorHalvesInUse();
    if (!inUse) GTEST_SKIP() << "the processor does not tell";
    EXPECT_FALSE(*inUse);
#else
    GTEST_SKIP() << "no such registers";
#endif
}

INSTANTIATE_TEST_SUITE_P(Copiers, CopyTextUnitsTest,
                         ::testing::ValuesIn(AvailableTextUnitCopiers()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
