// The judgement of what a read's bytes look like instead of UTF-16LE text, at every threshold it
// has: exactly at it, one below and one above. The notes of tarnwick-listen --diagnose and the
// window's announcement to a screen reader come from the same judgement, and each is checked
// against one table.

#include <gtest/gtest.h>

#include <QString>
#include <string>
#include <vector>

#include "listen/RecordNotes.h"
#include "listen/RecordTexts.h"
#include "net/ReceivedRecord.h"
#include "platform/base/ResourceModule.h"
#include "platform/controls/LiveAnnouncer.h"
#include "platform/windows/QtText.h"
#include "support/ReferenceDisplayText.h"
#include "ui/Announcements.h"
#include "ui/ReceivedText.h"
#include "ui/Resources.h"

namespace {

using Bytes = std::vector<unsigned char>;

// What the window says of one new record.
enum class Said {
    // The record's text.
    ItsText,
    // How many came and what they look like instead of text.
    Utf8,
    Utf16Be,
    OneUnitRepeated,
};

struct Verdict {
    const char* what;
    Bytes bytes;
    // The encoding notes of --diagnose.
    bool utf8;
    bool utf16Be;
    Said said;
};

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// `unit` in UTF-16LE `times` times.
Bytes Times(char16_t unit, std::size_t times) {
    Bytes bytes;
    for (std::size_t i = 0; i < times; ++i)
        bytes.insert(bytes.end(), {static_cast<unsigned char>(unit & 0xFF),
                                   static_cast<unsigned char>(unit >> 8)});
    return bytes;
}

// `times` units that differ from each other and from any unit of text: neither ASCII nor UTF-8.
Bytes Distinct(std::size_t times) {
    Bytes bytes;
    for (std::size_t i = 0; i < times; ++i)
        bytes.insert(bytes.end(), {0xFF, static_cast<unsigned char>(0x60 + i)});
    return bytes;
}

// "abcd": two units of two ASCII bytes each, UTF-8 on the least evidence there is.
const Bytes kAbcd = {'a', 'b', 'c', 'd'};
// A unit of a zero byte and a text byte, and one whose text byte is a line feed, which keeps the
// display text from being ASCII shifted by one byte (announced by its count alone).
const Bytes kBigEndianPair = {0, 'A', 0, '\n'};
// A unit that is neither text nor UTF-8: its byte 0xFF never stands in UTF-8.
const Bytes kNoText = {0xFF, 0x4E};

std::vector<Verdict> Verdicts() {
    using enum Said;
    return {
        // UTF-16BE needs two units of a zero byte then a text byte...
        {"one big-endian unit", {0, 'A'}, false, false, ItsText},
        {"two big-endian units", kBigEndianPair, false, true, Utf16Be},
        {"three big-endian units", kBigEndianPair + Bytes{0, 'B'}, false, true, Utf16Be},
        // ...and more than half of the units that are not NUL.
        {"big-endian units one fewer than half", kBigEndianPair + kNoText + kNoText + kNoText,
         false, false, ItsText},
        {"big-endian units exactly half", kBigEndianPair + kNoText + kNoText, false, false,
         ItsText},
        {"big-endian units one more than half", kBigEndianPair + Bytes{0, 'B'} + kNoText + kNoText,
         false, true, Utf16Be},
        {"NUL units do not count in the half", kBigEndianPair + Bytes{0, 0, 0, 0, 0, 0} + kNoText,
         false, true, Utf16Be},

        // UTF-8 needs two pieces of evidence, units of two ASCII bytes or characters of UTF-8...
        {"one unit of two ASCII bytes, 中 in UTF-16LE", {0x2D, 0x4E}, false, false, ItsText},
        {"two units of two ASCII bytes", kAbcd, true, false, Utf8},
        {"three units of two ASCII bytes", kAbcd + Bytes{'e', 'f'}, true, false, Utf8},
        {"one character of UTF-8", {0xC3, 0xA9}, false, false, ItsText},
        {"a character of UTF-8 and a unit of ASCII", {'a', 'b', 0xC3, 0xA9}, true, false, Utf8},
        // ...and more of it than units of ASCII in UTF-16LE.
        {"evidence one less than UTF-16LE text", kAbcd + Bytes{'A', 0, 'B', 0, 'C', 0}, false,
         false, ItsText},
        {"evidence as much as UTF-16LE text", kAbcd + Bytes{'A', 0, 'B', 0}, false, false, ItsText},
        {"evidence one more than UTF-16LE text", kAbcd + Bytes{'e', 'f', 'A', 0, 'B', 0}, true,
         false, Utf8},
        // Two ASCII bytes are a common CJK character: one well-formed record is never UTF-8.
        {"a well-formed record of units of ASCII bytes", RecordBytes(u"个大", u"个大"), false,
         false, ItsText},

        // What UTF-8 text is, byte by byte: the lead bytes at the edges of each length, the
        // overlong forms, the surrogates and what lies above U+10FFFF are not.
        {"overlong lead C0", {'A', 'B', 0xC0, 0x80}, false, false, ItsText},
        {"overlong lead C1", {'A', 'B', 0xC1, 0xBF}, false, false, ItsText},
        {"lowest lead of two bytes, C2", {'A', 'B', 0xC2, 0x80}, true, false, Utf8},
        {"highest lead of two bytes, DF", {'A', 'B', 0xDF, 0xBF}, true, false, Utf8},
        {"a continuation below 80", {'A', 'B', 0xC2, 0x7F}, false, false, ItsText},
        {"a continuation above BF", {'A', 'B', 0xC2, 0xC0}, false, false, ItsText},
        {"overlong three bytes, E0 9F", {'A', 'B', 0xE0, 0x9F, 0xBF}, false, false, ItsText},
        {"lowest three bytes, E0 A0", {'A', 'B', 0xE0, 0xA0, 0x80}, true, false, Utf8},
        {"highest below the surrogates, ED 9F", {'A', 'B', 0xED, 0x9F, 0xBF}, true, false, Utf8},
        {"a surrogate, ED A0", {'A', 'B', 0xED, 0xA0, 0x80}, false, false, ItsText},
        {"overlong four bytes, F0 8F", {'A', 'B', 0xF0, 0x8F, 0xBF, 0xBF}, false, false, ItsText},
        {"lowest four bytes, F0 90", {'A', 'B', 0xF0, 0x90, 0x80, 0x80}, true, false, Utf8},
        {"highest character, F4 8F", {'A', 'B', 0xF4, 0x8F, 0xBF, 0xBF}, true, false, Utf8},
        {"above U+10FFFF, F4 90", {'A', 'B', 0xF4, 0x90, 0x80, 0x80}, false, false, ItsText},
        {"no lead, F5", {'A', 'B', 0xF5, 0x80, 0x80, 0x80}, false, false, ItsText},
        {"a character cut short by the read's end", kAbcd + Bytes{0xC3}, true, false, Utf8},
        // Text bytes: printable ASCII, tab, line feed and carriage return; no other control.
        {"backspace", kAbcd + Bytes{0x08}, false, false, ItsText},
        {"tab", kAbcd + Bytes{0x09}, true, false, Utf8},
        {"line feed", kAbcd + Bytes{0x0A}, true, false, Utf8},
        {"vertical tab", kAbcd + Bytes{0x0B}, false, false, ItsText},
        {"form feed", kAbcd + Bytes{0x0C}, false, false, ItsText},
        {"carriage return", kAbcd + Bytes{0x0D}, true, false, Utf8},
        {"shift out", kAbcd + Bytes{0x0E}, false, false, ItsText},
        {"unit separator", kAbcd + Bytes{0x1F}, false, false, ItsText},
        {"space", kAbcd + Bytes{0x20}, true, false, Utf8},
        {"tilde", kAbcd + Bytes{0x7E}, true, false, Utf8},
        {"delete", kAbcd + Bytes{0x7F}, false, false, ItsText},

        // One unit over and over, which no note names, needs 32 of it (kLeastRepeats, written
        // out so that the rows stay where they are when the constant moves)...
        {"one unit 31 times", Times(u'\x54C8', 31), false, false, ItsText},
        {"one unit 32 times", Times(u'\x54C8', 32), false, false, OneUnitRepeated},
        {"one unit 33 times", Times(u'\x54C8', 33), false, false, OneUnitRepeated},
        // ...as more than half of the units that are not NUL; the others come first, so that
        // the unit leads the count at the end even when it is only half.
        {"one unit one fewer than half", Distinct(41) + Times(u'\x54C8', 40), false, false,
         ItsText},
        {"one unit exactly half", Distinct(40) + Times(u'\x54C8', 40), false, false, ItsText},
        {"one unit one more than half", Distinct(40) + Times(u'\x54C8', 41), false, false,
         OneUnitRepeated},
    };
}

TEST(EncodingVerdicts, DiagnoseNotesEachReadAsTheTableJudgesIt) {
    RecordTexts texts;
    for (const Verdict& v : Verdicts()) {
        const ReceivedParts parts = texts.Read(v.bytes.data(), v.bytes.size());
        const NoteSet notes = DiagnoseRecord(v.bytes.data(), v.bytes.size(), parts).notes;
        EXPECT_EQ(notes.Has(Note::LooksLikeUtf8), v.utf8) << v.what;
        EXPECT_EQ(notes.Has(Note::LooksLikeUtf16Be), v.utf16Be) << v.what;
    }
}

TEST(EncodingVerdicts, TheWindowAnnouncesEachReadAsTheTableJudgesIt) {
    SetResourceModule(&TarnwickResources());
    for (const Verdict& v : Verdicts()) {
        // What the window does with a read and then says of it.
        ReceivedText received;
        received.Keep(v.bytes.data(), v.bytes.size());
        const QString said = RecordsAnnouncement(1, ToU16View(*received), received.Look());
        const std::u16string text = FormatReceivedRecord(v.bytes.data(), v.bytes.size());
        switch (v.said) {
            case Said::ItsText:
                EXPECT_EQ(said, LiveAnnouncer::Shortened(text, kAnnouncedUnits)) << v.what;
                break;
            case Said::Utf8:
                EXPECT_EQ(said, QStringLiteral("1 条新记录，不是 UTF-16LE 文本，像 UTF-8 或 ASCII"))
                    << v.what;
                break;
            case Said::Utf16Be:
                EXPECT_EQ(said, QStringLiteral(
                                    "1 条新记录，不是 UTF-16LE 文本，像 UTF-16BE 或错开一个字节"))
                    << v.what;
                break;
            case Said::OneUnitRepeated:
                EXPECT_EQ(said,
                          QStringLiteral("1 条新记录，不是 UTF-16LE 文本，同一个字符反复出现"))
                    << v.what;
                break;
        }
    }
    SetResourceModule(nullptr);
}

}  // namespace
