#pragma once
// The two texts of a read as its display text shows them, and where the record's second text
// ended, for the JSON line of each read.

#include <cstddef>
#include <string_view>

struct ReceivedParts {
    // Views into the display text. A first text whose field holds no NUL code unit runs on
    // through the second text, and its view does too.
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
};

// Splits `displayText`, which is FormatReceivedRecord(bytes, count), into its texts. Reads at
// most the first 40 bytes of the record.
ReceivedParts SplitReceived(const unsigned char* bytes, std::size_t count,
                            std::u16string_view displayText);
