#pragma once
// The ways the terminal program writes a text of UTF-16 code units: as a plain line for people
// and as the inside of a JSON string for programs, both UTF-8 on one line; and as hexadecimal, for
// the exact code units of a JSON line whose string shows a lone surrogate as U+FFFD. The plain
// line keeps every code unit recoverable, lone surrogates included.

#include <cstddef>
#include <string_view>

// The most bytes either writer makes of one code unit ("\u{d800}" in a plain line).
inline constexpr std::size_t kMostEncodedBytesPerUnit = 8;

// Writes `units` to `out`, which has room for kMostEncodedBytesPerUnit bytes a unit, and returns
// the end of what it wrote. A backslash is written \\, LF \n, CR \r, TAB \t, the other C0
// controls and DEL \xNN (two lowercase hex digits), lone surrogates and the line ends U+0085,
// U+2028 and U+2029 \u{xxxx} (four lowercase hex digits); every other unit, and every surrogate
// pair, as its UTF-8.
char* WritePlainText(std::u16string_view units, char* out);

// Writes `units` as the characters of a JSON string (RFC 8259), without its quotes, to `out` as
// above. A quote is written \", a backslash \\, BS FF LF CR TAB \b \f \n \r \t, the other C0
// controls \u00xx, U+0085, U+2028 and U+2029, which some readers take for line ends, \uxxxx; a
// lone surrogate \ufffd (U+FFFD, one unit for one unit), since readers refuse a lone surrogate's
// own escape (jq 1.6) or give a string that cannot be written as UTF-8 (Python); every other
// unit, and every surrogate pair, as its UTF-8.
char* WriteJsonText(std::u16string_view units, char* out);
// The same, and sets `replacedLoneSurrogate` when it wrote a lone surrogate as U+FFFD (leaves it
// as it is when it did not).
char* WriteJsonText(std::u16string_view units, char* out, bool& replacedLoneSurrogate);

// Writes each of `units` as four lowercase hex digits to `out`, as above.
char* WriteUnitsHex(std::u16string_view units, char* out);
