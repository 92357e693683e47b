// Feeds FormatReceivedRecord buffers of exactly the input's size (so AddressSanitizer catches any
// read past the count) and checks the display text against the record's layout.
#include "net/ReceivedRecord.h"
#include "net/TextUnits.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

// An independent reading of a text: unit after unit from byte `from` until a NUL code unit or
// the end; an odd last byte is a unit of its own value.
std::u16string Reference(const std::uint8_t* b, std::size_t n, std::size_t from) {
    std::u16string text;
    for (std::size_t i = from; i < n; i += 2) {
        const char16_t unit = static_cast<char16_t>(b[i] | (i + 1 < n ? b[i + 1] << 8 : 0));
        if (unit == 0) break;
        text.push_back(unit);
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto exact = std::make_unique<unsigned char[]>(size);
    if (size > 0) std::memcpy(exact.get(), data, size);
    const std::u16string text = FormatReceivedRecord(exact.get(), size);

    // Shape: first text, one colon, second text, as an independent reading makes them.
    const std::u16string first = Reference(data, size, 0);
    const std::u16string second = Reference(data, size, 40);
    Check(text == first + u':' + second);

    // Every unit is the colon or a unit of the received bytes at an even offset (or the odd
    // last byte), so no byte outside the record can show.
    for (std::size_t k = 0; k < first.size(); ++k) {
        const std::size_t i = 2 * k;
        const char16_t fromBytes =
            static_cast<char16_t>(data[i] | (i + 1 < size ? data[i + 1] << 8 : 0));
        Check(i < size && text[k] == fromBytes);
    }
    Check(text[first.size()] == u':');

    // Every copy of text units, not only the one this processor chose, reads the first text
    // the same way from the whole pairs of the bytes, and writes nothing past it.
    static const std::vector<TextUnitCopier> copiers = AvailableTextUnitCopiers();
    const std::u16string whole = Reference(data, size - size % 2, 0);
    for (const TextUnitCopier& copier : copiers) {
        std::u16string units(size / 2, u'\xFFFF');
        const std::size_t copied = copier.copy(exact.get(), units.size(), units.data());
        Check(units.substr(0, copied) == whole);
        Check(units.find_first_not_of(u'\xFFFF', copied) == std::u16string::npos);
    }
    return 0;
}
