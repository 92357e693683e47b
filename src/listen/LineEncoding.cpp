#include "listen/LineEncoding.h"

#include <string_view>

#include "listen/UnescapedRun.h"

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

char* WriteHex(unsigned value, int digits, char* out) {
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
        *out++ = kHexDigits[value >> shift & 0xF];
    return out;
}

// A unit with a short escape is written as a backslash and the letter at its place.
struct ShortEscapes {
    std::u16string_view units;
    std::string_view letters;
};

constexpr ShortEscapes kPlainShort{u"\\\n\r\t", "\\nrt"};
constexpr ShortEscapes kJsonShort{u"\"\\\b\f\n\r\t", "\"\\bfnrt"};

// The units at which an unescaped run stops: those that must be escaped, and (in a plain line)
// the quote and DEL, which the runs leave out for the JSON string's sake.
char* WritePlainUnit(char16_t unit, char* out) {
    if (const std::size_t at = kPlainShort.units.find(unit); at != std::u16string_view::npos) {
        *out++ = '\\';
        *out++ = kPlainShort.letters[at];
    } else if (unit == u'"') {
        *out++ = '"';
    } else if (unit < 0x20 || unit == 0x7F) {
        *out++ = '\\';
        *out++ = 'x';
        out = WriteHex(unit, 2, out);
    } else {
        *out++ = '\\';
        *out++ = 'u';
        *out++ = '{';
        out = WriteHex(unit, 4, out);
        *out++ = '}';
    }
    return out;
}

bool IsSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDFFF;
}

// A surrogate stops a run only when it is lone.
char* WriteJsonUnit(char16_t unit, char* out) {
    if (const std::size_t at = kJsonShort.units.find(unit); at != std::u16string_view::npos) {
        *out++ = '\\';
        *out++ = kJsonShort.letters[at];
    } else if (unit == 0x7F) {
        *out++ = 0x7F;
    } else {
        *out++ = '\\';
        *out++ = 'u';
        out = WriteHex(IsSurrogate(unit) ? 0xFFFD : unit, 4, out);
    }
    return out;
}

// Runs, each up to a unit that must be escaped; the escapes see every such unit. Sets
// `escapedSurrogate` when one of them is a surrogate: the runs take every pair whole, so that
// surrogate is lone.
template <char* (*WriteUnit)(char16_t, char*)>
char* WriteText(std::u16string_view units, char* out, bool& escapedSurrogate) {
    const char16_t* at = units.data();
    const char16_t* const end = at + units.size();
    while (at < end) {
        out = WriteUnescapedRun(at, end, out);
        if (at == end) break;
        escapedSurrogate = escapedSurrogate || IsSurrogate(*at);
        out = WriteUnit(*at++, out);
    }
    return out;
}

}  // namespace

char* WritePlainText(std::u16string_view units, char* out) {
    bool escapedSurrogate = false;
    return WriteText<WritePlainUnit>(units, out, escapedSurrogate);
}

char* WriteJsonText(std::u16string_view units, char* out) {
    bool replacedLoneSurrogate = false;
    return WriteJsonText(units, out, replacedLoneSurrogate);
}

char* WriteJsonText(std::u16string_view units, char* out, bool& replacedLoneSurrogate) {
    return WriteText<WriteJsonUnit>(units, out, replacedLoneSurrogate);
}

char* WriteUnitsHex(std::u16string_view units, char* out) {
    for (const char16_t unit : units) out = WriteHex(unit, 4, out);
    return out;
}
