#include "listen/LineEncoding.h"

#include "listen/UnescapedRuns.h"

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

char* WriteHex(unsigned value, int digits, char* out) {
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
        *out++ = kHexDigits[value >> shift & 0xF];
    return out;
}

char* WriteTwo(char first, char second, char* out) {
    *out++ = first;
    *out++ = second;
    return out;
}

// The unit at which an unescaped run stopped: one that must be escaped, or (in a plain line) a
// quote or DEL, which the runs leave out for the JSON string's sake.
char* WritePlainUnit(char16_t unit, char* out) {
    switch (unit) {
        case u'\\':
            return WriteTwo('\\', '\\', out);
        case u'\n':
            return WriteTwo('\\', 'n', out);
        case u'\r':
            return WriteTwo('\\', 'r', out);
        case u'\t':
            return WriteTwo('\\', 't', out);
        case u'"':
            *out++ = '"';
            return out;
        default:
            break;
    }
    if (unit < 0x20 || unit == 0x7F) return WriteHex(unit, 2, WriteTwo('\\', 'x', out));
    out = WriteTwo('\\', 'u', out);
    *out++ = '{';
    out = WriteHex(unit, 4, out);
    *out++ = '}';
    return out;
}

char* WriteJsonUnit(char16_t unit, char* out) {
    switch (unit) {
        case u'"':
            return WriteTwo('\\', '"', out);
        case u'\\':
            return WriteTwo('\\', '\\', out);
        case u'\b':
            return WriteTwo('\\', 'b', out);
        case u'\f':
            return WriteTwo('\\', 'f', out);
        case u'\n':
            return WriteTwo('\\', 'n', out);
        case u'\r':
            return WriteTwo('\\', 'r', out);
        case u'\t':
            return WriteTwo('\\', 't', out);
        case 0x7F:
            *out++ = 0x7F;
            return out;
        default:
            return WriteHex(unit, 4, WriteTwo('\\', 'u', out));
    }
}

template <char* (*WriteUnit)(char16_t, char*)>
char* WriteText(std::u16string_view units, char* out) {
    const char16_t* at = units.data();
    const char16_t* const end = at + units.size();
    while (at < end) {
        out = WriteUnescapedRun(at, end, out);
        if (at < end) out = WriteUnit(*at++, out);
    }
    return out;
}

}  // namespace

char* WritePlainText(std::u16string_view units, char* out) {
    return WriteText<WritePlainUnit>(units, out);
}

char* WriteJsonText(std::u16string_view units, char* out) {
    return WriteText<WriteJsonUnit>(units, out);
}
