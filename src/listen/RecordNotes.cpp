#include "listen/RecordNotes.h"

#include <algorithm>

#include "net/ReceivedRecord.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <emmintrin.h>
#define TARNWICK_X86_VECTORS 1
#endif

namespace {

constexpr std::string_view kNoteNames[kNoteCount] = {
    "odd_length", "first_ran_on",    "second_not_ended",   "bytes_after_end",
    "short_read", "looks_like_utf8", "looks_like_utf16be", "byte_order_mark",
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

// The units of a 16-byte block counted eight at a time; UTF-8 is read byte by byte only in blocks
// that hold a byte above 0x7F or continue a character, the rest checked for controls at once.
ByteCensus TakeSse2(const unsigned char* bytes, std::size_t count, bool utf8) {
    ByteCensus census;
    Utf8Reader reader;
    const __m128i zero = _mm_setzero_si128();
    const __m128i lowByte = _mm_set1_epi16(0x00FF);
    const __m128i control = _mm_set1_epi16(0x1F);
    const __m128i del = _mm_set1_epi16(0x7F);
    // Per lane, how many units of each kind; a lane gains at most one a block, so the lanes are
    // added up before they can overflow.
    constexpr std::size_t kBlocksPerSum = 0x7FFF;
    __m128i nonNul = zero, little = zero, big = zero, pairs = zero;
    const auto addUp = [](__m128i& lanes, std::size_t& total) {
        alignas(16) std::uint16_t values[8];
        _mm_store_si128(reinterpret_cast<__m128i*>(values), lanes);
        for (const std::uint16_t value : values) total += value;
        lanes = _mm_setzero_si128();
    };
    const auto text = [&](__m128i units) {
        // Values 0-255 in each lane, so a signed comparison is a plain one.
        const __m128i printable =
            _mm_and_si128(_mm_cmpgt_epi16(units, control), _mm_cmplt_epi16(units, del));
        const __m128i spacing =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(units, _mm_set1_epi16('\t')),
                                      _mm_cmpeq_epi16(units, _mm_set1_epi16('\n'))),
                         _mm_cmpeq_epi16(units, _mm_set1_epi16('\r')));
        return _mm_or_si128(printable, spacing);
    };
    // The controls that are no text, byte by byte: 0x01-0x1F but tab, LF and CR, and DEL.
    const auto controls = [&](__m128i block) {
        const __m128i low =
            _mm_and_si128(_mm_cmpgt_epi8(block, zero), _mm_cmplt_epi8(block, _mm_set1_epi8(0x20)));
        const __m128i spacing =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8('\t')),
                                      _mm_cmpeq_epi8(block, _mm_set1_epi8('\n'))),
                         _mm_cmpeq_epi8(block, _mm_set1_epi8('\r')));
        return _mm_or_si128(_mm_andnot_si128(spacing, low),
                            _mm_cmpeq_epi8(block, _mm_set1_epi8(0x7F)));
    };
    bool utf8Text = utf8;
    std::size_t at = 0;
    std::size_t blocks = 0;
    for (; count - at >= 16; at += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
        const __m128i low = _mm_and_si128(block, lowByte);
        const __m128i high = _mm_srli_epi16(block, 8);
        const __m128i lowText = text(low);
        const __m128i highText = text(high);
        nonNul = _mm_sub_epi16(
            nonNul, _mm_andnot_si128(_mm_cmpeq_epi16(block, zero), _mm_cmpeq_epi16(zero, zero)));
        little = _mm_sub_epi16(little, _mm_and_si128(lowText, _mm_cmpeq_epi16(high, zero)));
        big = _mm_sub_epi16(big, _mm_and_si128(highText, _mm_cmpeq_epi16(low, zero)));
        pairs = _mm_sub_epi16(pairs, _mm_and_si128(lowText, highText));
        if (utf8Text) {
            if (reader.Between() && _mm_movemask_epi8(block) == 0) {
                utf8Text = _mm_movemask_epi8(controls(block)) == 0;
            } else {
                for (std::size_t i = 0; i < 16; ++i) reader.Take(bytes[at + i]);
                utf8Text = reader.Text();
            }
        }
        if (++blocks == kBlocksPerSum) {
            addUp(nonNul, census.nonNulUnits);
            addUp(little, census.littleEndianText);
            addUp(big, census.bigEndianText);
            addUp(pairs, census.asciiPairs);
            blocks = 0;
        }
    }
    addUp(nonNul, census.nonNulUnits);
    addUp(little, census.littleEndianText);
    addUp(big, census.bigEndianText);
    addUp(pairs, census.asciiPairs);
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

std::vector<CensusTaker> AvailableCensusTakers() {
    std::vector<CensusTaker> takers{{"portable", TakePortable}};
#if defined(TARNWICK_X86_VECTORS)
    takers.push_back({"sse2", TakeSse2});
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
                               const ReceivedParts& parts) {
    RecordDiagnosis diagnosis;
    NoteSet& notes = diagnosis.notes;
    if (count % 2 == 1) notes.Add(Note::OddLength);
    if (count > kFirstTextFieldBytes && !FieldHoldsNul(bytes, count)) notes.Add(Note::FirstRanOn);
    if (count >= kFirstTextFieldBytes && !parts.secondEnded) notes.Add(Note::SecondNotEnded);
    if (parts.afterEnd > 0) notes.Add(Note::BytesAfterEnd);
    if (count < kFirstTextFieldBytes) notes.Add(Note::ShortRead);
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

void AppendNoteLine(LineBuffer& line, std::uint64_t read, Note note,
                    const RecordDiagnosis& diagnosis, std::size_t count,
                    const ReceivedParts& parts) {
    line.Append("read ");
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
                "no NUL code unit after the second text: the record may go on in the "
                "next read");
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
            line.Append(
                "the bytes read as UTF-8 or ASCII text, with single zero bytes, not as "
                "UTF-16LE");
            break;
        case Note::LooksLikeUtf16Be:
            line.Append(
                "most units have their zero byte first: UTF-16BE, or UTF-16LE one byte "
                "off");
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
    line.Append("summary: ");
    line.AppendNumber(tally.reads);
    line.Append(" reads, ");
    line.AppendNumber(tally.bytes);
    line.Append(" bytes, ");
    line.AppendNumber(tally.readsWithoutNotes);
    line.Append(" without notes;");
    for (std::size_t note = 0; note < kNoteCount; ++note) {
        line.Append(note == 0 ? " " : ", ");
        line.Append(kNoteNames[note]);
        line.Append(" ");
        line.AppendNumber(tally.notes[note]);
    }
    line.Append("\n");
}

void AppendJsonSummary(LineBuffer& line, const NoteTally& tally) {
    line.Append(R"({"event":"summary","reads":)");
    line.AppendNumber(tally.reads);
    line.Append(R"(,"bytes":)");
    line.AppendNumber(tally.bytes);
    line.Append(R"(,"reads_without_notes":)");
    line.AppendNumber(tally.readsWithoutNotes);
    line.Append(R"(,"notes":{)");
    for (std::size_t note = 0; note < kNoteCount; ++note) {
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
