/*
 * Turns one record's bytes, and the split already made of them, into a set of notes, and adds such
 * sets up for a session. The length, the first field and the split are judged first, because
 * whether they gave any note is passed on to the encoding verdict. The split has to come from the
 * same bytes and count, as offsets are worked out from both.
 */
#include "listen/RecordNotes.h"

#include <algorithm>

#include "net/ReceivedRecord.h"
#include "net/RecordEncoding.h"

namespace {

// Indexed by the value of Note, so the names must stand in the enum's order.
constexpr std::string_view kNoteNames[kNoteCount] = {
    "odd_length",      "first_ran_on",       "second_not_ended", "bytes_after_end",  "short_read",
    "looks_like_utf8", "looks_like_utf16be", "byte_order_mark",  "larger_than_read", "incomplete",
};

ByteOrderMark MarkAt(const unsigned char* bytes, std::size_t count, std::size_t at) {
    if (count < at + 2) return ByteOrderMark::None;
    const unsigned first = bytes[at];
    const unsigned second = bytes[at + 1];
    if (first == 0xFF && second == 0xFE) return ByteOrderMark::Utf16Le;
    if (first == 0xFE && second == 0xFF) return ByteOrderMark::Utf16Be;
    if (first == 0xEF && second == 0xBB && count >= at + 3 && bytes[at + 2] == 0xBF)
        return ByteOrderMark::Utf8;
    return ByteOrderMark::None;
}

// Whether the bytes after the second text's NUL are all zero: a record of a fixed size filled up
// after its texts, as a client's buffer is.
bool IsPadding(const unsigned char* bytes, std::size_t count, const ReceivedParts& parts) {
    // Needs afterEnd to be no more than count: with 100 bytes and 10 behind the NUL, the check
    // starts at offset 90.
    const unsigned char* after = bytes + (count - parts.afterEnd);
    return std::all_of(after, bytes + count, [](unsigned char byte) { return byte == 0; });
}

bool FieldHoldsNul(const unsigned char* bytes, std::size_t count) {
    // Rounded down to whole code units, so a read of 7 bytes is searched up to offset 6 and the
    // pair test never reads past the end.
    const std::size_t end = std::min(count, kFirstTextFieldBytes) & ~std::size_t{1};
    for (std::size_t at = 0; at < end; at += 2)
        if (bytes[at] == 0 && bytes[at + 1] == 0) return true;
    return false;
}

}  // namespace

std::string_view NoteName(Note note) {
    return kNoteNames[static_cast<std::size_t>(note)];
}

bool NoteApplies(Note note, FramingKind framing) {
    if (note == Note::LargerThanRead) return framing == FramingKind::Read;
    if (note == Note::Incomplete) return framing != FramingKind::Read;
    return true;
}

// The structural notes come from the split of the record, the encoding notes from the verdict
// on its bytes (net/RecordEncoding.h), which weighs them apart from the structure.
RecordDiagnosis DiagnoseRecord(const unsigned char* bytes, std::size_t count,
                               const ReceivedParts& parts, FramingKind framing, Arrival arrival) {
    RecordDiagnosis diagnosis;
    NoteSet& notes = diagnosis.notes;
    if (count % 2 == 1) notes.Add(Note::OddLength);
    if (count > kFirstTextFieldBytes && !FieldHoldsNul(bytes, count)) notes.Add(Note::FirstRanOn);
    // At exactly 40 bytes the second text has no bytes at all, so this note is given, but neither
    // first_ran_on nor short_read.
    if (count >= kFirstTextFieldBytes && !parts.secondEnded) notes.Add(Note::SecondNotEnded);
    if (parts.afterEnd > 0 && !(framing == FramingKind::Fixed && IsPadding(bytes, count, parts)))
        notes.Add(Note::BytesAfterEnd);
    if (count < kFirstTextFieldBytes) notes.Add(Note::ShortRead);
    if (framing == FramingKind::Read && count == kLargestRead && !parts.secondEnded)
        notes.Add(Note::LargerThanRead);
    if (!arrival.complete) notes.Add(Note::Incomplete);
    // Taken before the byte order marks are noted, so that a mark alone does not count as
    // malformed.
    const bool malformed = !notes.Empty();
    diagnosis.firstMark = MarkAt(bytes, count, 0);
    diagnosis.secondMark = MarkAt(bytes, count, kFirstTextFieldBytes);
    if (diagnosis.firstMark != ByteOrderMark::None || diagnosis.secondMark != ByteOrderMark::None)
        notes.Add(Note::ByteOrderMark);

    const EncodingVerdict verdict = JudgeEncoding(bytes, count, !malformed);
    if (verdict.utf8) notes.Add(Note::LooksLikeUtf8);
    if (verdict.utf16Be) notes.Add(Note::LooksLikeUtf16Be);
    return diagnosis;
}

void NoteTally::Add(std::size_t count, NoteSet readNotes) {
    ++reads;
    bytes += count;
    // A read whose only note is a byte order mark is not counted here.
    if (readNotes.Empty()) ++readsWithoutNotes;
    for (std::size_t note = 0; note < kNoteCount; ++note)
        if (readNotes.Has(static_cast<Note>(note))) ++notes[note];
}
