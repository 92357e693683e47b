#pragma once
// The ways the terminal program writes a text of UTF-16 code units: as a plain line for people
// and as the inside of a JSON string for programs, both UTF-8 on one line; and as hexadecimal, for
// the exact code units of a JSON line whose string shows a lone surrogate as U+FFFD. The plain
// line keeps every code unit recoverable, lone surrogates included.

#include <cstddef>
#include <string_view>
#include <vector>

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

// Whether `units` hold a surrogate that is not half of a pair: one that WriteJsonText replaces.
bool HoldsLoneSurrogate(std::u16string_view units);

// Writes each of `units` as four lowercase hex digits to `out`, as above.
char* WriteUnitsHex(std::u16string_view units, char* out);

// Writing the long stretches of a text that neither output of the terminal program escapes, as
// UTF-8. Such a stretch is most of any real text: printable ASCII other than the quote and the
// backslash, U+0080 to U+FFFF but for U+0085, U+2028, U+2029 and the surrogates, and surrogate
// pairs. A read of 100000 bytes shown once or three times a line is as fast as these copies.
// Writes the run of such code units that starts at `units` (before `end`) to `out` as UTF-8, and
// stops at the first unit that must be escaped (a lone surrogate among them). Advances `units`
// past what it wrote and returns the end of the bytes written: at most three bytes a unit.
using WriteUnescapedRunFn = char* (*)(const char16_t*& units, const char16_t* end, char* out);

// The fastest writer this processor can run, chosen once.
char* WriteUnescapedRun(const char16_t*& units, const char16_t* end, char* out);

struct UnescapedRunWriter {
    const char* name;
    WriteUnescapedRunFn write;
};

// Every writer this processor can run, the portable one first and the fastest last; each writes
// the same bytes for the same run, so tests check each of them against the portable one.
std::vector<UnescapedRunWriter> AvailableUnescapedRunWriters();
