#pragma once
// What the received-text view needs to know of single UTF-16 code units.

#include <cstddef>
#include <string_view>

inline bool IsHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

inline bool IsLowSurrogate(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

inline bool IsLineBreak(char16_t unit) {
    return unit == u'\n' || unit == u'\r';
}

// White space as words are told apart by: the controls TAB to CR, NEL, and the space and
// separator characters of the Unicode standard (categories Zs, Zl and Zp), which are all in the
// Basic Multilingual Plane. Surrogates are never space.
inline bool IsSpace(char16_t unit) {
    if (unit == u' ' || (unit >= u'\t' && unit <= u'\r')) return true;
    if (unit < 0x85) return false;
    return unit == 0x85 || unit == 0xA0 || unit == 0x1680 || (unit >= 0x2000 && unit <= 0x200A) ||
           unit == 0x2028 || unit == 0x2029 || unit == 0x202F || unit == 0x205F || unit == 0x3000;
}

// `column`, or the one before it when `column` falls between the two halves of a surrogate pair,
// so that a piece of `line` cut there starts or ends on a whole code point.
inline std::size_t StartOfCodePoint(std::u16string_view line, std::size_t column) {
    if (column > 0 && column < line.size() && IsLowSurrogate(line[column]) &&
        IsHighSurrogate(line[column - 1]))
        return column - 1;
    return column;
}
