#pragma once
// Writing the long stretches of a text that neither output of the terminal program escapes, as
// UTF-8. Such a stretch is most of any real text: printable ASCII other than the quote and the
// backslash, U+0080 to U+FFFF but for U+0085, U+2028, U+2029 and the surrogates, and surrogate
// pairs. A read of 100000 bytes shown once or three times a line is as fast as these copies.

#include <vector>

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
