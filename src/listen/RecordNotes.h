#pragma once
// What in a read's bytes keeps them from being one well-formed record, told to the developer of
// the client: short notes, each with a name that scripts can rely on. A well-formed record (its
// first text ended by a NUL code unit inside its field, its second text ended by one as the last
// two bytes of the read) gets none but a byte order mark. Standard library only.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "listen/ReadLine.h"
#include "listen/RecordFramer.h"

// In the order in which they are listed, everywhere.
enum class Note : std::uint8_t {
    OddLength,
    FirstRanOn,
    SecondNotEnded,
    BytesAfterEnd,
    ShortRead,
    LooksLikeUtf8,
    LooksLikeUtf16Be,
    ByteOrderMark,
    LargerThanRead,
    Incomplete,
};
inline constexpr std::size_t kNoteCount = 10;

// The most one read takes: a read of that many bytes may have left a record unread.
inline constexpr std::size_t kLargestRead = 100000;

// Whether `note` can be given to a record framed with `framing`: larger_than_read only to
// reads, incomplete only to framed records.
bool NoteApplies(Note note, FramingKind framing);

// The name of `note` in JSON and on standard error: odd_length, first_ran_on, ...
std::string_view NoteName(Note note);

class NoteSet {
public:
    void Add(Note note) { m_bits |= Bit(note); }
    bool Has(Note note) const { return (m_bits & Bit(note)) != 0; }
    bool Empty() const { return m_bits == 0; }

private:
    using Bits = std::uint16_t;
    static_assert(kNoteCount <= 8 * sizeof(Bits), "every note needs a bit of its own");
    static Bits Bit(Note note) { return static_cast<Bits>(1u << static_cast<int>(note)); }
    Bits m_bits = 0;
};

// Which byte order mark a text starts with.
enum class ByteOrderMark : std::uint8_t { None, Utf16Le, Utf16Be, Utf8 };

// What the notes of one read say, with what their explanations need.
struct RecordDiagnosis {
    NoteSet notes;
    ByteOrderMark firstMark = ByteOrderMark::None;
    ByteOrderMark secondMark = ByteOrderMark::None;
};

// The notes of the record `bytes[0..count)`, whose texts are `parts` (RecordTexts::Read of them),
// in one pass over the bytes: a read, or a record that `framing` cut from the connection's bytes
// and that arrived as `arrival` says.
RecordDiagnosis DiagnoseRecord(const unsigned char* bytes, std::size_t count,
                               const ReceivedParts& parts, FramingKind framing = FramingKind::Read,
                               Arrival arrival = {});

// What the encoding notes are judged from, counted over the read's bytes. A unit is a pair of
// bytes from an even offset; a text byte is printable ASCII (0x20-0x7E), tab, LF or CR.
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

// The running count of a session's reads (or records) and their notes, for the summary at its
// end.
struct NoteTally {
    FramingKind framing = FramingKind::Read;
    std::uint64_t reads = 0;
    std::uint64_t bytes = 0;
    std::uint64_t readsWithoutNotes = 0;
    std::array<std::uint64_t, kNoteCount> notes{};

    void Add(std::size_t count, NoteSet readNotes);
};

// The line on standard error that explains `note` of read (or record) number `read`, with its
// line feed: "read 3: odd_length: ...", "record 3: ...".
void AppendNoteLine(LineBuffer& line, FramingKind framing, std::uint64_t read, Note note,
                    const RecordDiagnosis& diagnosis, std::size_t count,
                    const ReceivedParts& parts);
// The summary on standard error, and the JSON summary event, each with its line feed.
void AppendPlainSummary(LineBuffer& line, const NoteTally& tally);
void AppendJsonSummary(LineBuffer& line, const NoteTally& tally);
// The JSON list of `notes`: ["odd_length",...].
void AppendJsonNotes(LineBuffer& line, NoteSet notes);
