/*
 * Decodes and builds test records as plain byte vectors, one UTF-16LE code unit at a time. The
 * builders take vectors by value and return new ones, so they can be chained without changing the
 * caller's data.
 */
#include "support/ReferenceDisplayText.h"

std::u16string ReferenceText(const unsigned char* bytes, std::size_t count, std::size_t start) {
    std::u16string text;
    for (std::size_t i = start; i < count; i += 2) {
        // An odd last byte gets a high byte of 0, so a final 0x41 reads as U+0041. A `start` at or
        // past `count` gives an empty text.
        const unsigned high = i + 1 < count ? bytes[i + 1] : 0;
        const auto unit = static_cast<char16_t>(bytes[i] + 256 * high);
        if (unit == 0) break;
        text.push_back(unit);
    }
    return text;
}

std::u16string ReferenceDisplayText(const unsigned char* bytes, std::size_t count) {
    // The first text is not cut at byte 40: when its 20 units hold no NUL, reading runs on into
    // the second.
    return ReferenceText(bytes, count, 0) + u":" + ReferenceText(bytes, count, 40);
}

std::vector<unsigned char> Utf16LeBytes(std::u16string_view units) {
    std::vector<unsigned char> bytes;
    bytes.reserve(2 * units.size());
    for (const char16_t unit : units) {
        bytes.push_back(static_cast<unsigned char>(unit & 0xFF));
        bytes.push_back(static_cast<unsigned char>(unit >> 8));
    }
    return bytes;
}

std::vector<unsigned char> RecordBytes(std::u16string_view first, std::u16string_view second) {
    // 20 units fill the 40 bytes exactly, and resize pads a shorter text with zeros. "ab" and "c"
    // give 40 + 2 + 2 = 44 bytes.
    std::vector<unsigned char> bytes = Utf16LeBytes(first.substr(0, 20));
    bytes.resize(40, 0);
    return Concatenated(Concatenated(bytes, Utf16LeBytes(second)), {0, 0});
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
