#include "support/ReferenceDisplayText.h"

std::u16string ReferenceText(const unsigned char* bytes, std::size_t count, std::size_t start) {
    std::u16string text;
    for (std::size_t i = start; i < count; i += 2) {
        const unsigned high = i + 1 < count ? bytes[i + 1] : 0;
        const auto unit = static_cast<char16_t>(bytes[i] + 256 * high);
        if (unit == 0) break;
        text.push_back(unit);
    }
    return text;
}

std::u16string ReferenceDisplayText(const unsigned char* bytes, std::size_t count) {
    return ReferenceText(bytes, count, 0) + u":" + ReferenceText(bytes, count, 40);
}

std::vector<unsigned char> RecordBytes(std::u16string_view first, std::u16string_view second) {
    std::vector<unsigned char> bytes(40, 0);
    for (std::size_t i = 0; i < first.size() && i < 20; ++i) {
        bytes[2 * i] = static_cast<unsigned char>(first[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<unsigned char>(first[i] >> 8);
    }
    for (const char16_t unit : second) {
        bytes.push_back(static_cast<unsigned char>(unit & 0xFF));
        bytes.push_back(static_cast<unsigned char>(unit >> 8));
    }
    bytes.push_back(0);
    bytes.push_back(0);
    return bytes;
}

std::vector<unsigned char> FirstBytes(std::vector<unsigned char> bytes, std::size_t count) {
    bytes.resize(count);
    return bytes;
}

std::vector<unsigned char> Concatenated(std::vector<unsigned char> a,
                                        const std::vector<unsigned char>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
