#include "listen/RecordNotes.h"

#include <algorithm>

#include "net/ReceivedRecord.h"
#include "net/RecordEncoding.h"

namespace {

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
    const unsigned char* after = bytes + (count - parts.afterEnd);
    return std::all_of(after, bytes + count, [](unsigned char byte) { return byte == 0; });
}

bool FieldHoldsNul(const unsigned char* bytes, std::size_t count) {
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
    if (count >= kFirstTextFieldBytes && !parts.secondEnded) notes.Add(Note::SecondNotEnded);
    if (parts.afterEnd > 0 && !(framing == FramingKind::Fixed && IsPadding(bytes, count, parts)))
        notes.Add(Note::BytesAfterEnd);
    if (count < kFirstTextFieldBytes) notes.Add(Note::ShortRead);
    if (framing == FramingKind::Read && count == kLargestRead && !parts.secondEnded)
        notes.Add(Note::LargerThanRead);
    if (!arrival.complete) notes.Add(Note::Incomplete);
    const bool malformed = !notes.Empty();

    const EncodingVerdict verdict = JudgeEncoding(bytes, count, !malformed);
    if (verdict.utf8) notes.Add(Note::LooksLikeUtf8);
    if (verdict.utf16Be) notes.Add(Note::LooksLikeUtf16Be);

    diagnosis.firstMark = MarkAt(bytes, count, 0);
    diagnosis.secondMark = MarkAt(bytes, count, kFirstTextFieldBytes);
    if (diagnosis.firstMark != ByteOrderMark::None || diagnosis.secondMark != ByteOrderMark::None)
        notes.Add(Note::ByteOrderMark);
    return diagnosis;
}

void NoteTally::Add(std::size_t count, NoteSet readNotes) {
    ++reads;
    bytes += count;
    if (readNotes.Empty()) ++readsWithoutNotes;
    for (std::size_t note = 0; note < kNoteCount; ++note)
        if (readNotes.Has(static_cast<Note>(note))) ++notes[note];
}

namespace {

std::string_view MarkText(ByteOrderMark mark) {
    switch (mark) {
        case ByteOrderMark::Utf16Le:
            return "FF FE, UTF-16LE's";
        case ByteOrderMark::Utf16Be:
            return "FE FF, UTF-16BE's";
        case ByteOrderMark::Utf8:
            return "EF BB BF, UTF-8's";
        case ByteOrderMark::None:
            break;
    }
    return "";
}

void AppendBytes(LineBuffer& line, std::size_t count) {
    line.AppendNumber(count);
    line.Append(count == 1 ? " byte" : " bytes");
}

void AppendMark(LineBuffer& line, std::string_view text, ByteOrderMark mark) {
    line.Append(text);
    line.Append(" starts with a byte order mark (");
    line.Append(MarkText(mark));
    line.Append("), which the display text keeps as a character");
}

}  // namespace

void AppendNoteLine(LineBuffer& line, FramingKind framing, std::uint64_t read, Note note,
                    const RecordDiagnosis& diagnosis, std::size_t count,
                    const ReceivedParts& parts) {
    line.Append(framing == FramingKind::Read ? "read " : "record ");
    line.AppendNumber(read);
    line.Append(": ");
    line.Append(NoteName(note));
    line.Append(": ");
    switch (note) {
        case Note::OddLength:
            AppendBytes(line, count);
            line.Append(", an odd number: the last byte is a code unit of its own");
            break;
        case Note::FirstRanOn:
            line.Append(
                "no NUL code unit in bytes 0-39, so the first text runs on into the second");
            break;
        case Note::SecondNotEnded:
            line.Append(
                "no NUL code unit after the second text: a client ends it with two zero bytes "
                "after its last character");
            line.Append(framing == FramingKind::Read
                            ? " (or the record goes on in the next read: see --framing)"
                            : "");
            break;
        case Note::BytesAfterEnd:
            AppendBytes(line, parts.afterEnd);
            line.Append(
                " after the second text's NUL: more than one record in the read, "
                "or padding");
            break;
        case Note::ShortRead:
            AppendBytes(line, count);
            line.Append(", fewer than the first text's field of 40");
            break;
        case Note::LooksLikeUtf8:
            line.Append("the bytes are UTF-8 or ASCII text rather than UTF-16LE");
            break;
        case Note::LooksLikeUtf16Be:
            line.Append(
                "most units have their zero byte first: UTF-16BE, or UTF-16LE one byte "
                "off");
            break;
        case Note::LargerThanRead:
            line.Append(
                "the read took all it could, 100000 bytes, and the second text has not ended: "
                "the record is larger than a read and goes on in the next (see --framing)");
            break;
        case Note::Incomplete:
            AppendBytes(line, count);
            line.Append(
                ", and the connection ended (or left the client slot) before the record was "
                "whole, or it reached 1048576 bytes without its NUL");
            break;
        case Note::ByteOrderMark:
            if (diagnosis.firstMark != ByteOrderMark::None)
                AppendMark(line, "the first text", diagnosis.firstMark);
            if (diagnosis.firstMark != ByteOrderMark::None &&
                diagnosis.secondMark != ByteOrderMark::None)
                line.Append("; ");
            if (diagnosis.secondMark != ByteOrderMark::None)
                AppendMark(line, "the second text", diagnosis.secondMark);
            break;
    }
    line.Append("\n");
}

void AppendPlainSummary(LineBuffer& line, const NoteTally& tally) {
    const bool reads = tally.framing == FramingKind::Read;
    line.Append("summary: ");
    line.AppendNumber(tally.reads);
    if (reads) {
        line.Append(tally.reads == 1 ? " read, " : " reads, ");
    } else {
        line.Append(tally.reads == 1 ? " record, " : " records, ");
    }
    line.AppendNumber(tally.bytes);
    line.Append(" bytes, ");
    line.AppendNumber(tally.readsWithoutNotes);
    line.Append(" without notes;");
    for (std::size_t note = 0; note < kNoteCount; ++note) {
        if (!NoteApplies(static_cast<Note>(note), tally.framing)) continue;
        line.Append(note == 0 ? " " : ", ");
        line.Append(kNoteNames[note]);
        line.Append(" ");
        line.AppendNumber(tally.notes[note]);
    }
    line.Append("\n");
}

void AppendJsonSummary(LineBuffer& line, const NoteTally& tally, EventTime time) {
    const bool reads = tally.framing == FramingKind::Read;
    AppendJsonEventHead(line, "summary", time);
    line.Append(reads ? R"(,"reads":)" : R"(,"records":)");
    line.AppendNumber(tally.reads);
    line.Append(R"(,"bytes":)");
    line.AppendNumber(tally.bytes);
    line.Append(reads ? R"(,"reads_without_notes":)" : R"(,"records_without_notes":)");
    line.AppendNumber(tally.readsWithoutNotes);
    line.Append(R"(,"notes":{)");
    for (std::size_t note = 0; note < kNoteCount; ++note) {
        if (!NoteApplies(static_cast<Note>(note), tally.framing)) continue;
        line.Append(note == 0 ? "\"" : ",\"");
        line.Append(kNoteNames[note]);
        line.Append("\":");
        line.AppendNumber(tally.notes[note]);
    }
    line.Append("}}\n");
}

void AppendJsonNotes(LineBuffer& line, NoteSet notes) {
    line.Append("[");
    bool first = true;
    for (std::size_t note = 0; note < kNoteCount; ++note) {
        if (!notes.Has(static_cast<Note>(note))) continue;
        line.Append(first ? "\"" : ",\"");
        line.Append(kNoteNames[note]);
        line.Append("\"");
        first = false;
    }
    line.Append("]");
}
