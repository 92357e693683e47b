#pragma once
// The two texts of a read, for its line: the code units of the record (see ReceivedRecord.h),
// copied once from the read's bytes into storage kept from read to read. The window shows the
// same texts as its display text, the first text, a colon and the second text, which repeats
// the second text when the first runs on through it; a line needs each text only once, so the
// terminal program never makes that display text. Standard library only.

#include <cstddef>
#include <memory>
#include <string_view>

// The two texts of a read, and where the record's second text ended, for the line of each read.
struct ReceivedParts {
    // Views into the storage of the RecordTexts that read them. A first text whose field holds
    // no NUL code unit runs on through the second text, and its view does too.
    std::u16string_view first;
    std::u16string_view second;
    // Whether the second text met its NUL code unit inside the read: two zero bytes, or an odd
    // last byte 0, which is a code unit of its own value. A read of 40 bytes or fewer has no
    // second text and so never does. When it does not, the record was probably split across
    // reads.
    bool secondEnded = false;
    // The bytes behind that NUL (none behind an odd last byte): more than 0 means the read held
    // more than one record.
    std::size_t afterEnd = 0;

    // Whether the display text, first text, colon and second text, is `text`.
    bool DisplayTextIs(std::u16string_view text) const;
};

class RecordTexts {
public:
    // The texts of the read `bytes[0..count)`: those of FormatReceivedRecord(bytes, count). The
    // views are valid until the next Read. Reads no byte at or beyond `count`; once the longest
    // read has been seen, allocates nothing.
    ReceivedParts Read(const unsigned char* bytes, std::size_t count);

private:
    std::unique_ptr<char16_t[]> m_units;
    std::size_t m_capacity = 0;
};
