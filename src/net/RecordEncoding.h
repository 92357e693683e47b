#pragma once
// Whether the bytes of a read are UTF-16LE text at all: a client that gets its encoding wrong
// sends UTF-8 (or ASCII) or UTF-16BE, and one that sends a buffer it never filled sends one code
// unit over and over. tarnwick-listen's notes and the window's announcements judge the bytes
// through this one census and these rules. Standard library only.

#include <cstddef>
#include <vector>

// What the encoding is judged from, counted over the read's bytes. A unit is a pair of bytes
// from an even offset; a text byte is printable ASCII (0x20-0x7E), tab, LF or CR.
struct ByteCensus {
    // Units that are not 0x0000.
    std::size_t nonNulUnits = 0;
    // Units of a text byte and a zero byte: ASCII in UTF-16LE.
    std::size_t littleEndianText = 0;
    // Units of a zero byte and a text byte: ASCII in UTF-16BE.
    std::size_t bigEndianText = 0;
    // Units of two text bytes: two characters of ASCII (or UTF-8).
    std::size_t asciiPairs = 0;
    // Only when asked for: whether all the bytes are UTF-8 text (no control but NUL, tab, LF and
    // CR; a sequence cut short by the end of the read allowed), and how many characters of two
    // bytes or more they hold.
    bool utf8Text = false;
    std::size_t utf8Sequences = 0;

    bool operator==(const ByteCensus&) const = default;
};

using TakeCensusFn = ByteCensus (*)(const unsigned char* bytes, std::size_t count, bool utf8);

struct CensusTaker {
    const char* name;
    TakeCensusFn take;
};

// Every way of taking the census this processor can run, the portable one first and the fastest
// last; all give the same census for the same bytes, which tests check.
std::vector<CensusTaker> AvailableCensusTakers();

// The census of `bytes[0..count)` by the fastest way this processor can run.
ByteCensus TakeCensus(const unsigned char* bytes, std::size_t count, bool utf8);

// What the bytes look like instead of UTF-16LE text, by the census.
struct EncodingVerdict {
    // UTF-8 or ASCII text. Two ASCII bytes are also a common CJK character in UTF-16LE, so this
    // is judged only of bytes that are not one well-formed record.
    bool utf8 = false;
    // Most units have their zero byte first: UTF-16BE, or UTF-16LE one byte off.
    bool utf16Be = false;
};

// The verdict on the read `bytes[0..count)`; `wellFormed`: whether it is one well-formed record
// (the first text ended by a NUL code unit inside its field, the second ended by one as the
// read's last two bytes).
EncodingVerdict JudgeEncoding(const unsigned char* bytes, std::size_t count, bool wellFormed);

// Whether `bytes[0..count)` is one well-formed record, as above.
bool IsOneWellFormedRecord(const unsigned char* bytes, std::size_t count);

// Whether one code unit, not NUL, is more than half of the units that are not NUL, and stands
// at least kLeastRepeats times: a buffer filled with one value, or one letter over and over.
inline constexpr std::size_t kLeastRepeats = 32;
bool OneUnitRepeated(const unsigned char* bytes, std::size_t count);

// What a read looks like, for someone who cannot see it: text, or which kind of not text.
enum class RecordLook { Text, Utf8, Utf16Be, OneUnitRepeated };

// The look of the read `bytes[0..count)`: the verdict's, and for bytes that are not one
// well-formed record and neither UTF-8 nor UTF-16BE, one unit repeated where it is. A
// well-formed record of one repeated character is text: someone sent it so.
RecordLook LookOfRecord(const unsigned char* bytes, std::size_t count);
