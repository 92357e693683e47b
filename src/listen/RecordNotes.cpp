#include "listen/RecordNotes.h"

#include <algorithm>

#include "net/ReceivedRecord.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define TARNWICK_X86_VECTORS 1
#endif

namespace {

constexpr std::string_view kNoteNames[kNoteCount] = {
    "odd_length",      "first_ran_on",       "second_not_ended", "bytes_after_end",  "short_read",
    "looks_like_utf8", "looks_like_utf16be", "byte_order_mark",  "larger_than_read", "incomplete",
};

// The encoding notes need this much evidence: a single unit of two ASCII letters, or of a zero
// byte and a letter, is a common enough CJK character in UTF-16LE.
constexpr std::size_t kLeastEncodingEvidence = 2;

bool IsTextByte(unsigned byte) {
    return (byte >= 0x20 && byte <= 0x7E) || byte == '\t' || byte == '\n' || byte == '\r';
}

// Reads bytes as UTF-8 one at a time: whether they are text so far, and how many characters of
// two bytes or more they held.
class Utf8Reader {
public:
    void Take(unsigned byte) {
        if (!m_text) return;
        if (m_pending == 0) {
            if (byte < 0x80) {
                if (byte != 0 && !IsTextByte(byte)) m_text = false;
            } else if (byte >= 0xC2 && byte <= 0xDF) {
                Expect(1, 0x80, 0xBF);
            } else if (byte >= 0xE0 && byte <= 0xEF) {
                // No overlong form (E0 80-9F), no surrogate (ED A0-BF).
                Expect(2, byte == 0xE0 ? 0xA0 : 0x80, byte == 0xED ? 0x9F : 0xBF);
            } else if (byte >= 0xF0 && byte <= 0xF4) {
                // No overlong form (F0 80-8F), nothing above U+10FFFF (F4 90-BF).
                Expect(3, byte == 0xF0 ? 0x90 : 0x80, byte == 0xF4 ? 0x8F : 0xBF);
            } else {
                m_text = false;
            }
            return;
        }
        if (byte < m_low || byte > m_high) {
            m_text = false;
            return;
        }
        m_low = 0x80;
        m_high = 0xBF;
        if (--m_pending == 0) ++m_sequences;
    }
    // Whether the reader is between characters, so that ASCII can be taken without it.
    bool Between() const { return m_pending == 0; }
    bool Text() const { return m_text; }
    std::size_t Sequences() const { return m_sequences; }

private:
    void Expect(int pending, unsigned low, unsigned high) {
        m_pending = pending;
        m_low = low;
        m_high = high;
    }

    int m_pending = 0;
    unsigned m_low = 0x80;
    unsigned m_high = 0xBF;
    bool m_text = true;
    std::size_t m_sequences = 0;
};

void CountUnit(unsigned low, unsigned high, ByteCensus& census) {
    const bool lowText = IsTextByte(low);
    const bool highText = IsTextByte(high);
    census.nonNulUnits += (low | high) != 0;
    census.littleEndianText += lowText && high == 0;
    census.bigEndianText += low == 0 && highText;
    census.asciiPairs += lowText && highText;
}

ByteCensus TakePortable(const unsigned char* bytes, std::size_t count, bool utf8) {
    ByteCensus census;
    for (std::size_t at = 0; at + 1 < count; at += 2) CountUnit(bytes[at], bytes[at + 1], census);
    if (utf8) {
        Utf8Reader reader;
        for (std::size_t at = 0; at < count && reader.Text(); ++at) reader.Take(bytes[at]);
        census.utf8Text = reader.Text();
        census.utf8Sequences = reader.Sequences();
    }
    return census;
}

#if defined(TARNWICK_X86_VECTORS)

// One bit a byte of two vectors' 64 bytes: the top bit of each.
__attribute__((target("avx2,popcnt"))) std::uint64_t Mask(__m256i low, __m256i high) {
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(low)) |
           static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(high))) << 32;
}

__attribute__((target("avx2,popcnt"))) __m256i TextBytes(__m256i bytes) {
    // Bytes from 0x80 up are negative here, so they are below 0x20.
    const __m256i printable = _mm256_and_si256(_mm256_cmpgt_epi8(bytes, _mm256_set1_epi8(0x1F)),
                                               _mm256_cmpgt_epi8(_mm256_set1_epi8(0x7F), bytes));
    const __m256i spacing =
        _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8('\t')),
                                        _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8('\n'))),
                        _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8('\r')));
    return _mm256_or_si256(printable, spacing);
}

// Sixty-four bytes at a time: each byte classed as zero or text in two vectors, the classes turned
// into bit masks, and the units counted from the masks' even (first byte) and odd (second byte)
// bits. UTF-8 is read byte by byte only in a stretch that holds a byte from 0x80 up or continues
// a character; any other stretch is text when every byte in it is zero or text.
__attribute__((target("avx2,popcnt"))) ByteCensus TakeAvx2(const unsigned char* bytes,
                                                           std::size_t count, bool utf8) {
    constexpr std::uint64_t kFirstBytes = 0x5555555555555555;
    ByteCensus census;
    Utf8Reader reader;
    bool utf8Text = utf8;
    std::size_t nulUnits = 0;
    std::size_t at = 0;
    for (; count - at >= 64; at += 64) {
        const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + at));
        const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + at + 32));
        const __m256i zero = _mm256_setzero_si256();
        const std::uint64_t zeros =
            Mask(_mm256_cmpeq_epi8(low, zero), _mm256_cmpeq_epi8(high, zero));
        const std::uint64_t text = Mask(TextBytes(low), TextBytes(high));
        const std::uint64_t firstText = text & kFirstBytes;
        const std::uint64_t secondText = text >> 1 & kFirstBytes;
        const std::uint64_t firstZero = zeros & kFirstBytes;
        const std::uint64_t secondZero = zeros >> 1 & kFirstBytes;
        census.littleEndianText +=
            static_cast<std::size_t>(__builtin_popcountll(firstText & secondZero));
        census.bigEndianText +=
            static_cast<std::size_t>(__builtin_popcountll(firstZero & secondText));
        census.asciiPairs += static_cast<std::size_t>(__builtin_popcountll(firstText & secondText));
        nulUnits += static_cast<std::size_t>(__builtin_popcountll(firstZero & secondZero));
        if (!utf8Text) continue;
        if (reader.Between() && Mask(low, high) == 0) {
            utf8Text = (zeros | text) == ~std::uint64_t{0};
        } else {
            for (std::size_t i = 0; i < 64; ++i) reader.Take(bytes[at + i]);
            utf8Text = reader.Text();
        }
    }
    census.nonNulUnits = at / 2 - nulUnits;
    for (std::size_t unit = at; unit + 1 < count; unit += 2)
        CountUnit(bytes[unit], bytes[unit + 1], census);
    if (utf8) {
        for (; at < count && utf8Text; ++at) {
            reader.Take(bytes[at]);
            utf8Text = reader.Text();
        }
        census.utf8Text = utf8Text;
        census.utf8Sequences = reader.Sequences();
    }
    return census;
}

#endif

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

ByteCensus TakeCensus(const unsigned char* bytes, std::size_t count, bool utf8) {
    static const TakeCensusFn take = AvailableCensusTakers().back().take;
    return take(bytes, count, utf8);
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

std::vector<CensusTaker> AvailableCensusTakers() {
    std::vector<CensusTaker> takers{{"portable", TakePortable}};
#if defined(TARNWICK_X86_VECTORS)
    __builtin_cpu_init();  // may run while static objects are made, before the features are read
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt"))
        takers.push_back({"avx2", TakeAvx2});
#endif
    return takers;
}

// The structural notes come from the split of the record. The encoding notes weigh the units:
// UTF-16BE text puts its zero bytes first, so most of its units are a zero byte and then a text
// byte, which in UTF-16LE would be rare characters (U+2000, U+4E00, ...). UTF-8 or ASCII text
// holds no zero byte but its ends, so its units are mostly two text bytes; but two ASCII bytes
// are also a common CJK character (U+4E2D, "-N", is 中), so the bytes are taken for UTF-8 only
// where they are not a well-formed record in UTF-16LE besides, and read as UTF-8 text throughout.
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

    const ByteCensus census = TakeCensus(bytes, count, malformed);
    const std::size_t utf8Evidence = census.asciiPairs + census.utf8Sequences;
    if (malformed && census.utf8Text && utf8Evidence >= kLeastEncodingEvidence &&
        utf8Evidence > census.littleEndianText)
        notes.Add(Note::LooksLikeUtf8);
    if (census.bigEndianText >= kLeastEncodingEvidence &&
        2 * census.bigEndianText > census.nonNulUnits)
        notes.Add(Note::LooksLikeUtf16Be);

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
    line.Append(reads ? " reads, " : " records, ");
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

void AppendJsonSummary(LineBuffer& line, const NoteTally& tally) {
    const bool reads = tally.framing == FramingKind::Read;
    line.Append(reads ? R"({"event":"summary","reads":)" : R"({"event":"summary","records":)");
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
