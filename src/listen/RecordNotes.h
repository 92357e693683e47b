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

#include "listen/RecordFramer.h"
#include "listen/RecordTexts.h"
#include "net/RecordEncoding.h"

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
