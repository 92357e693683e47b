// What tarnwick-listen tells about a read's bytes: the notes on what keeps them from being one
// well-formed record, the dump of the bytes, and the fast ways of making both against the
// portable ones.

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "listen/HexDump.h"
#include "listen/ReadLine.h"
#include "listen/RecordNotes.h"
#include "listen/RecordTexts.h"
#include "net/ReceivedRecord.h"
#include "support/ReferenceDisplayText.h"

namespace {

// Builds reads and records byte by byte, some well formed and some broken in one chosen way, and
// checks what is told about them. The note test splits each case with RecordTexts, passes the
// parts and the same bytes to DiagnoseRecord and compares the notes by name. The dump is checked
// against literal xxd-style text. The census takers and hex writers are run over shared samples
// and compared with the first entry of their list, which must be the portable one. Samples returns
// its samples in a fixed order that the counting test relies on.
std::vector<unsigned char> Bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

// A text in UTF-16BE, as a client that gets the byte order wrong writes it.
std::vector<unsigned char> BigEndian(std::u16string_view text) {
    // The high byte goes first, so u'a', which is 0x0061, becomes 00 61 where a well-formed record
    // has 61 00.
    std::vector<unsigned char> bytes;
    for (const char16_t unit : text) {
        bytes.push_back(static_cast<unsigned char>(unit >> 8));
        bytes.push_back(static_cast<unsigned char>(unit & 0xFF));
    }
    return bytes;
}

// A record whose texts are UTF-16BE: the first in its 40-byte field, the second with its NUL.
std::vector<unsigned char> BigEndianRecord(std::u16string_view first, std::u16string_view second) {
    std::vector<unsigned char> bytes = BigEndian(first);
    // Pads the first text with zeros up to the second text's offset. A first text of more than 20
    // units would be cut here, and one of exactly 20 would leave no room for its NUL, so callers
    // pass shorter ones.
    bytes.resize(kFirstTextFieldBytes, 0);
    const std::vector<unsigned char> rest = BigEndian(second);
    bytes.insert(bytes.end(), rest.begin(), rest.end());
    // The closing NUL is two zero bytes, the same in either byte order, so the second text still
    // ends for a reader that takes the units as little-endian.
    bytes.insert(bytes.end(), {0, 0});
    return bytes;
}

// A record of the longest read, 100000 bytes, whose second text mixes every kind of character.
std::vector<unsigned char> LongestRecord() {
    // The mix covers units that are hard to tell apart by their bytes: é has a zero high byte as
    // ASCII letters do, 个 is 2A 4E, two bytes that are ASCII on their own, and the emoji is a
    // surrogate pair.
    const std::u16string pieces = u"letters 中文 é \xd83d\xde00 个大 ";
    std::u16string second;
    while (second.size() < (100000 - kFirstTextFieldBytes - 2) / 2) second += pieces;
    // Cuts to the exact size: (100000 - 40 - 2) / 2 is 49979 units, and 40 + 2 * 49979 + 2 is
    // 100000 bytes again. The loop above stops only after a whole piece, so it can overshoot.
    second.resize((100000 - kFirstTextFieldBytes - 2) / 2);
    // Depending on the length of the pieces, the cut can part a surrogate pair. A high surrogate
    // left alone at the end would make the text ill-formed, so it gives way to a full stop, which
    // keeps the size.
    if (second.back() >= 0xD800 && second.back() <= 0xDBFF) second.back() = u'.';
    return RecordBytes(u"alice", second);
}

// Lets a case list its expected notes in braces. The order in the list does not matter, since
// Names later walks the set by note number.
NoteSet Notes(std::initializer_list<Note> notes) {
    NoteSet set;
    for (const Note note : notes) set.Add(note);
    return set;
}

// Joins the names in the order of the notes' numbers, so equal sets give equal strings, and a
// failed comparison prints readable names instead of bits. An empty set gives an empty string.
std::string Names(NoteSet notes) {
    std::string names;
    for (std::size_t note = 0; note < kNoteCount; ++note) {
        if (!notes.Has(static_cast<Note>(note))) continue;
        if (!names.empty()) names += ",";
        names += NoteName(static_cast<Note>(note));
    }
    return names;
}

// One row of the table. The first three members are given in every row; the last two have
// defaults, so a row that leaves them out describes a plain read.
struct NoteCase {
    const char* what;
    std::vector<unsigned char> bytes;
    // The whole set expected, not a minimum: a note raised beyond these fails the case too, and {}
    // means that none may be raised.
    NoteSet notes;
    // How the bytes came: a read, or a record framed from the connection's bytes.
    FramingKind framing = FramingKind::Read;
    // Set only in the Layout rows, which also expect Incomplete. The Fixed rows keep the default
    // and expect no such note.
    Arrival arrival = {};
};

// The longest read, whose second text has not ended in it.
std::vector<unsigned char> LongestReadGoingOn() {
    // The record's last two bytes are its NUL. Making the first of them 'x' turns 00 00 into 78
    // 00, an ordinary letter, so the text has no end while the size stays at 100000 bytes.
    std::vector<unsigned char> bytes = LongestRecord();
    bytes[bytes.size() - 2] = 'x';
    return bytes;
}

std::vector<NoteCase> NoteCases() {
    // 40 bytes of field, 10 for hello and 2 for its NUL: 52 in all. The rows that keep 44 bytes of
    // it therefore hold the whole field and only the units of "he".
    const std::vector<unsigned char> alice = RecordBytes(u"alice", u"hello");
    const std::vector<unsigned char> aliceField = FirstBytes(alice, kFirstTextFieldBytes);
    std::vector<unsigned char> ranOn;
    // Twenty units of two bytes fill the 40-byte field exactly and leave no NUL in it, the
    // smallest first text that runs on.
    for (int unit = 0; unit < 20; ++unit) ranOn.insert(ranOn.end(), {'A', 0});
    // What a client writing UTF-8 with a 40-byte field and C strings sends.
    std::vector<unsigned char> utf8Record = Bytes("alice");
    // The field is padded as in a proper record, so the second text starts at byte 40. Its six
    // bytes there pair up as 6568, 6C6C and 006F; none is a zero unit, which is why the row
    // expects SecondNotEnded although a C string's NUL is there.
    utf8Record.resize(kFirstTextFieldBytes, 0);
    utf8Record.insert(utf8Record.end(), {'h', 'e', 'l', 'l', 'o', 0});
    using enum Note;
    // Each row gives its name, its bytes and the expected notes, then, where it matters, the
    // framing and the arrival. Some rows repeat the same bytes under another framing to show that
    // the notes depend on it: four zero bytes after a record are BytesAfterEnd in a read and
    // nothing in a fixed-size record.
    return {
        // Each note raised by the smallest read that shows it.
        {"one byte", {'a'}, Notes({OddLength, ShortRead})},
        {"a unit", {'a', 0}, Notes({ShortRead})},
        {"the first text's field and one zero byte", Concatenated(ranOn, {0}),
         Notes({OddLength, FirstRanOn})},
        {"the field, and no second text", aliceField, Notes({SecondNotEnded})},
        {"a byte after the second text's NUL", Concatenated(aliceField, {0, 0, 'b'}),
         Notes({OddLength, BytesAfterEnd})},
        {"four ASCII letters", Bytes("abcd"), Notes({ShortRead, LooksLikeUtf8})},
        {"two UTF-8 characters of two bytes", Bytes("\xc3\xa9\xc3\xa9"),
         Notes({ShortRead, LooksLikeUtf8})},
        {"two letters in UTF-16BE", BigEndian(u"ab"), Notes({ShortRead, LooksLikeUtf16Be})},
        {"a byte order mark", {0xFF, 0xFE}, Notes({ShortRead, ByteOrderMark})},

        // Well-formed records have none.
        {"a record", alice, {}},
        {"CJK, some of whose units are two ASCII bytes or a zero byte and one",
         RecordBytes(u"中文个大一", u"你好世界个大一二三"),
         {}},
        {"surrogate pairs", RecordBytes(u"\xd83d\xde00", u"\xd83c\xdf89\xd83d\xde00"), {}},
        {"an empty second text", RecordBytes(u"bob", u""), {}},
        {"an empty first text", RecordBytes(u"", u"hello"), {}},
        {"a first text that fills its field but for its NUL",
         RecordBytes(u"ABCDEFGHIJKLMNOPQRS", u"x"),
         {}},
        {"the longest read, a record of 100000 bytes", LongestRecord(), {}},

        // What the notes tell apart.
        {"ASCII in UTF-16LE is no UTF-8", FirstBytes(alice, 10), Notes({ShortRead})},
        {"two CJK units of ASCII bytes are no UTF-8 in a whole record",
         RecordBytes(u"个大", u"个大"),
         {}},
        {"a record cut short", FirstBytes(alice, 44), Notes({SecondNotEnded})},
        {"two records in one read", Concatenated(alice, RecordBytes(u"bob", u"world")),
         Notes({BytesAfterEnd})},
        {"the first text runs on", RecordBytes(u"ABCDEFGHIJKLMNOPQRST", u"xyz"),
         Notes({FirstRanOn})},
        {"UTF-8 in a field and a C string", utf8Record, Notes({SecondNotEnded, LooksLikeUtf8})},
        {"UTF-8 C strings", Bytes(std::string("alice\0hello\0", 12)),
         Notes({ShortRead, LooksLikeUtf8})},
        {"letters without a NUL", Bytes(std::string(100, 'x')),
         Notes({FirstRanOn, SecondNotEnded, LooksLikeUtf8})},
        {"a UTF-16BE record", BigEndianRecord(u"alice", u"hello"), Notes({LooksLikeUtf16Be})},
        {"a control is no UTF-8 text",
         Bytes("ab\x01"
               "cdef"),
         Notes({OddLength, ShortRead})},
        {"a UTF-8 character cut short by the read's end is still UTF-8", Bytes("abcd\xe4\xb8"),
         Notes({ShortRead, LooksLikeUtf8})},
        {"byte order marks at the start of both texts",
         RecordBytes(u"\xfeff"
                     u"alice",
                     u"\xfeff"
                     u"hello"),
         Notes({ByteOrderMark})},
        {"UTF-16BE's byte order mark",
         RecordBytes(u"\xfffe"
                     u"a",
                     u"b"),
         Notes({ByteOrderMark})},

        // How the bytes came.
        {"the longest read, its second text going on", LongestReadGoingOn(),
         Notes({SecondNotEnded, LargerThanRead})},
        {"a read one byte shorter, which was not cut by the read's size",
         FirstBytes(LongestReadGoingOn(), 99998), Notes({SecondNotEnded})},
        {"a framed record of that size is no read", LongestReadGoingOn(),
         Notes({SecondNotEnded, Incomplete}), FramingKind::Layout, Arrival{3, false}},
        {"a record that the connection's end cut short", FirstBytes(alice, 44),
         Notes({SecondNotEnded, Incomplete}), FramingKind::Layout, Arrival{1, false}},
        {"zero bytes after the NUL of a fixed-size record are its padding",
         Concatenated(alice, {0, 0, 0, 0}),
         {},
         FramingKind::Fixed},
        {"a byte after the NUL of a fixed-size record that is not zero",
         Concatenated(alice, {0, 0, 'x', 0}), Notes({BytesAfterEnd}), FramingKind::Fixed},
        {"the same zero bytes in a read", Concatenated(alice, {0, 0, 0, 0}),
         Notes({BytesAfterEnd})},
    };
}

// A note set too narrow for its notes would drop the last ones without a word.
TEST(ListenBytes, EveryNoteHasANameOfItsOwnAndABitOfItsOwn) {
    // Names that two notes share collapse into one entry, so the size check at the end fails if a
    // name is used twice.
    std::set<std::string_view> names;
    for (std::size_t note = 0; note < kNoteCount; ++note) {
        names.insert(NoteName(static_cast<Note>(note)));
        // Starts from an empty set for each note. Asking for every other note as well catches both
        // a bit that was lost and a bit shared by two notes.
        NoteSet one;
        one.Add(static_cast<Note>(note));
        for (std::size_t other = 0; other < kNoteCount; ++other)
            EXPECT_EQ(one.Has(static_cast<Note>(other)), other == note) << note << " " << other;
    }
    EXPECT_EQ(names.size(), kNoteCount);
}

TEST(ListenBytes, EachNoteIsRaisedWhereTheBytesShowItAndOnlyThere) {
    for (const NoteCase& c : NoteCases()) {
        SCOPED_TRACE(c.what);
        // New for each case, so nothing from the texts of one case can carry over into the next.
        RecordTexts texts;
        const ReceivedParts parts = texts.Read(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(
            Names(
                DiagnoseRecord(c.bytes.data(), c.bytes.size(), parts, c.framing, c.arrival).notes),
            Names(c.notes));
    }
}

std::string Dump(const std::vector<unsigned char>& bytes) {
    // The final length is not known beforehand, so the buffer takes the upper bound, and the end
    // pointer that WriteHexDump returns then trims it to what was written. A bound that is too
    // small would mean a write past the string.
    std::string out(MostHexDumpBytes(bytes.size()), '\0');
    out.resize(static_cast<std::size_t>(WriteHexDump(bytes.data(), bytes.size(), out.data()) -
                                        out.data()));
    return out;
}

TEST(ListenBytes, TheHexDumpHasXxdsLinesAndByteFortyBeginsALine) {
    const std::vector<unsigned char> alice = RecordBytes(u"alice", u"hello");
    // Nine bytes end in half a group. The missing digits are filled with spaces, so that the text
    // column starts where it does on a full line.
    EXPECT_EQ(Dump(FirstBytes(alice, 9)),
              "00000000: 6100 6c00 6900 6300 65                   a.l.i.c.e\n");
    // The third line stops after 8 bytes because the second text begins at byte 40, 0x28. The line
    // from there is short too, up to 0x30, which brings the following lines back to multiples of
    // 16.
    EXPECT_EQ(Dump(alice),
              "00000000: 6100 6c00 6900 6300 6500 0000 0000 0000  a.l.i.c.e.......\n"
              "00000010: 0000 0000 0000 0000 0000 0000 0000 0000  ................\n"
              "00000020: 0000 0000 0000 0000                      ........\n"
              "00000028: 6800 6500 6c00 6c00                      h.e.l.l.\n"
              "00000030: 6f00 0000                                o...\n");
    // Bytes from 0x80 up, controls and DEL are dots in the text column.
    EXPECT_EQ(Dump(Concatenated(Bytes("\xff\xfe~ \x7f\x1f\x80"), Bytes("0123456789abcdef"))),
              "00000000: fffe 7e20 7f1f 8030 3132 3334 3536 3738  ..~ ...012345678\n"
              "00000010: 3961 6263 6465 66                        9abcdef\n");
}

// Bytes of every kind in every place of a 16-byte block: zeros, ASCII, controls, bytes from 0x80
// up, and UTF-8 characters that cross blocks; some long enough to count past what a lane holds.
std::vector<std::vector<unsigned char>> Samples() {
    std::vector<std::vector<unsigned char>> samples;
    // A fixed seed gives the same samples in every run, so a failure can be repeated.
    std::mt19937 random(24);
    const std::string pieces[] = {"a",
                                  std::string(1, '\0'),
                                  "\xe4\xb8\xad",
                                  "\xc3\xa9",
                                  "\xf0\x9f\x98\x80",
                                  "\x01",
                                  "\t",
                                  "\x7f",
                                  "\xff",
                                  "\x80"};
    for (int sample = 0; sample < 400; ++sample) {
        std::vector<unsigned char> bytes;
        // A length of 0 is possible, so empty input can be among the samples. Whole pieces are
        // added until the length is reached, so a sample can end up to three bytes beyond it, at
        // most 202 bytes.
        const std::size_t length = random() % 200;
        while (bytes.size() < length) {
            const std::string& piece = pieces[random() % std::size(pieces)];
            bytes.insert(bytes.end(), piece.begin(), piece.end());
        }
        samples.push_back(bytes);
    }
    // These four come after the 400 random samples, at indexes 400 to 403: letters in UTF-16LE,
    // plain ASCII, letters in UTF-16BE and a three-byte UTF-8 character. The counting test picks
    // the first and the last by position, so a change of order or number here must be followed
    // there.
    for (const std::string& piece : {std::string("a\0", 2), std::string("aa"),
                                     std::string("\0a", 2), std::string("\xe4\xb8\xad")}) {
        std::vector<unsigned char> bytes;
        while (bytes.size() < 600000) bytes.insert(bytes.end(), piece.begin(), piece.end());
        samples.push_back(bytes);
    }
    return samples;
}

TEST(ListenBytes, EveryWayOfCountingGivesWhatThePortableOneGives) {
    const std::vector<CensusTaker> takers = AvailableCensusTakers();
    // The front entry supplies the expected values below. With another one there, the comparisons
    // would no longer be against the portable way.
    ASSERT_EQ(std::string(takers.front().name), "portable");
    const std::vector<std::vector<unsigned char>> samples = Samples();
    for (const std::vector<unsigned char>& bytes : samples) {
        for (const bool utf8 : {false, true}) {
            // Taken anew for each value of the flag, since the census is asked for with and
            // without the UTF-8 part and a taker has to agree in both modes.
            const ByteCensus expected = takers.front().take(bytes.data(), bytes.size(), utf8);
            for (const CensusTaker& taker : takers) {
                SCOPED_TRACE(std::string(taker.name) + ", " + std::to_string(bytes.size()) +
                             " bytes");
                EXPECT_EQ(taker.take(bytes.data(), bytes.size(), utf8), expected);
            }
        }
    }
    // Counts that would overflow a lane of sixteen bits, and UTF-8 that runs across blocks.
    const std::vector<unsigned char>& units = samples.at(400);
    // Fixed numbers as well as the comparison above, which would not notice a mistake shared by
    // all takers. The sample is "a" and a zero byte up to 600000 bytes, hence 300000 units, well
    // above the 65535 that sixteen bits hold.
    const ByteCensus letters = takers.back().take(units.data(), units.size(), true);
    EXPECT_EQ(letters.littleEndianText, 300000u);
    EXPECT_TRUE(letters.utf8Text);
    // The last sample repeats one three-byte character: 600000 / 3 is 200000 sequences. As 16 is
    // no multiple of 3, characters lie across the block borders.
    const std::vector<unsigned char>& chinese = samples.back();
    const ByteCensus utf8 = takers.back().take(chinese.data(), chinese.size(), true);
    EXPECT_TRUE(utf8.utf8Text);
    EXPECT_EQ(utf8.utf8Sequences, 200000u);
}

TEST(ListenBytes, EveryHexWriterWritesWhatThePortableOneWrites) {
    const std::vector<HexWriters> writers = AvailableHexWriters();
    ASSERT_EQ(std::string(writers.front().name), "portable");
    for (const std::vector<unsigned char>& bytes : Samples()) {
        // Leaves out the four samples of 600000 bytes, for which the runs from every fifth byte
        // would take far too long. The random ones are all short enough to stay.
        if (bytes.size() > 1000) continue;
        std::string expected(2 * bytes.size(), '\0');
        writers.front().hex(bytes.data(), bytes.size(), expected.data());
        for (const HexWriters& writer : writers) {
            SCOPED_TRACE(writer.name);
            std::string written(2 * bytes.size(), '\0');
            // A writer returns the position just after its last digit, two digits for each byte;
            // the check also covers empty input, where that is the start.
            EXPECT_EQ(writer.hex(bytes.data(), bytes.size(), written.data()),
                      written.data() + written.size());
            EXPECT_EQ(written, expected);
            // Runs of whole lines from every start, so that each writer meets an odd line at its
            // end and loads from every alignment.
            for (std::size_t at = 0; at + 16 <= bytes.size(); at += 5) {
                // Only whole lines are asked for, and the loop's condition ensures at least one.
                // With 100 bytes, a start at 0 gives 6 lines and a start at 5 gives 95 / 16, so 5.
                const std::size_t lines = (bytes.size() - at) / 16;
                // A full line is 68 characters: 8 digits of offset, a colon and a space, 32 hex
                // digits with 7 spaces between the groups, 2 spaces, 16 characters of text and the
                // line feed.
                std::string dump(68 * lines, '\0');
                std::string portable(68 * lines, '\0');
                EXPECT_EQ(writer.lines(bytes.data() + at, at, lines, dump.data()),
                          dump.data() + dump.size());
                writers.front().lines(bytes.data() + at, at, lines, portable.data());
                EXPECT_EQ(dump, portable);
            }
            // Two lines read 32 bytes, so shorter samples cannot be used here.
            if (bytes.size() >= 32) {
                // Every digit of the offset.
                std::string dump(2 * 68, '\0');
                std::string portable(2 * 68, '\0');
                // The offset is only a number to print, not a place in the bytes, so a large one
                // can be given with a small sample.
                writer.lines(bytes.data(), 0x89abcde0, 2, dump.data());
                writers.front().lines(bytes.data(), 0x89abcde0, 2, portable.data());
                EXPECT_EQ(dump, portable);
                EXPECT_EQ(dump.substr(0, 10), "89abcde0: ");
                // The second line starts at character 68, and its offset is 16 higher: e0 becomes
                // f0. The literal prefixes also hold the portable writer to the right digits.
                EXPECT_EQ(dump.substr(68, 10), "89abcdf0: ");
            }
        }
    }
}

}  // namespace
