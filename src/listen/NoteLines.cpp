/*
 * Puts the notes on received data into words and counts, as plain lines or JSON, appending to a
 * buffer the caller hands in; nothing here writes it out. AppendNoteLine explains one note of one
 * read or record, and draws on the diagnosis or the split parts only where that note needs them.
 * The two summaries and the JSON list go through the notes by number instead, so their order is
 * that of the Note values.
 */
#include "listen/NoteLines.h"

namespace {

// The words stand inside the parentheses that AppendMark writes, hence the possessive: the bytes
// are that encoding's mark. AppendNoteLine tests for None before it asks for them.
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
            // The hint at the next read makes sense only when a line stands for one read; a framed
            // record's line ends without it.
            line.Append(framing == FramingKind::Read
                            ? " (or the record goes on in the next read: see --framing)"
                            : "");
            break;
        case Note::BytesAfterEnd:
            // SplitReceived counts these from behind the NUL: in a read of 50 bytes, a second text
            // of 3 units stops at 40 + 6 = 46, and 50 - 46 - 2 leaves 2 bytes.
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
            // Either text can carry a mark on its own, so the separator is added only when both
            // clauses are there.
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
        // The separator goes by the note's number, not by what was printed before, so note 0 has
        // to apply under every framing for the list to begin with a space.
        line.Append(note == 0 ? " " : ", ");
        line.Append(NoteName(static_cast<Note>(note)));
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
        // Here too the comma relies on note 0 being listed: without it the object would open with
        // a comma and not be valid JSON.
        line.Append(note == 0 ? "\"" : ",\"");
        line.Append(NoteName(static_cast<Note>(note)));
        line.Append("\":");
        line.AppendNumber(tally.notes[note]);
    }
    // The first brace closes "notes", the second the object that AppendJsonEventHead left open.
    line.Append("}}\n");
}

// Adds no line feed, since MakeJson sets the list inside its object.
void AppendJsonNotes(LineBuffer& line, NoteSet notes) {
    line.Append("[");
    // A set may lack note 0, so the comma goes by what was written already, unlike in the
    // summaries: notes 1 and 3 give two names with one comma between them, and an empty set gives
    // [].
    bool first = true;
    for (std::size_t note = 0; note < kNoteCount; ++note) {
        if (!notes.Has(static_cast<Note>(note))) continue;
        line.Append(first ? "\"" : ",\"");
        line.Append(NoteName(static_cast<Note>(note)));
        line.Append("\"");
        first = false;
    }
    line.Append("]");
}
