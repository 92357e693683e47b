// The lines of tarnwick-listen, piece by piece: the plain and the JSON encoding of code units,
// each way of writing unescaped runs against the portable one, and the two texts of a read against
// the display text of the window and the reference reading.

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "listen/EventTime.h"
#include "listen/LineEncoding.h"
#include "listen/ReadLine.h"
#include "listen/RecordTexts.h"
#include "listen/UnescapedRun.h"
#include "net/ReceivedRecord.h"
#include "support/ReferenceDisplayText.h"

namespace {

std::string Plain(std::u16string_view units) {
    std::string out(units.size() * kMostEncodedBytesPerUnit, '\0');
    out.resize(static_cast<std::size_t>(WritePlainText(units, out.data()) - out.data()));
    return out;
}

std::string Json(std::u16string_view units) {
    std::string out(units.size() * kMostEncodedBytesPerUnit, '\0');
    out.resize(static_cast<std::size_t>(WriteJsonText(units, out.data()) - out.data()));
    return out;
}

struct EncodingCase {
    const char* what;
    std::u16string units;
    std::string plain;
    std::string json;
};

const EncodingCase kEncodingCases[] = {
    {"letters", u"alice:hello", "alice:hello", "alice:hello"},
    {"backslash", u"a\\b", "a\\\\b", "a\\\\b"},
    {"quote", u"say \"hi\"", "say \"hi\"", "say \\\"hi\\\""},
    {"line ends and tab", u"\r\n\t", "\\r\\n\\t", "\\r\\n\\t"},
    {"backspace and form feed", u"\b\f", "\\x08\\x0c", "\\b\\f"},
    {"other controls", std::u16string(u"\x01\x1f\x1b", 3), "\\x01\\x1f\\x1b",
     "\\u0001\\u001f\\u001b"},
    {"NUL", std::u16string(1, u'\0'), "\\x00", "\\u0000"},
    {"DEL", u"\x7f", "\\x7f", "\x7f"},
    {"C1 control but NEL", u"\x80\x9f", "\xc2\x80\xc2\x9f", "\xc2\x80\xc2\x9f"},
    {"NEL", u"\x85", "\\u{0085}", "\\u0085"},
    {"line and paragraph separators", u"\u2028\u2029", "\\u{2028}\\u{2029}", "\\u2028\\u2029"},
    {"two-byte", u"é", "\xc3\xa9", "\xc3\xa9"},
    {"three-byte", u"中文", "\xe4\xb8\xad\xe6\x96\x87", "\xe4\xb8\xad\xe6\x96\x87"},
    {"byte-order mark", u"\xfeff", "\xef\xbb\xbf", "\xef\xbb\xbf"},
    {"last BMP unit", u"\xffff", "\xef\xbf\xbf", "\xef\xbf\xbf"},
    {"surrogate pair", u"\xd83d\xde00", "\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
    // In JSON a lone surrogate is U+FFFD, which every reader takes; text_units keeps the unit.
    {"lone high surrogate", u"a\xd800z", "a\\u{d800}z", "a\\ufffdz"},
    {"lone low surrogate", u"a\xdc00z", "a\\u{dc00}z", "a\\ufffdz"},
    {"high surrogate at the end", u"a\xdbff", "a\\u{dbff}", "a\\ufffd"},
    {"two high surrogates", u"\xd800\xd800\xdc00", "\\u{d800}\xf0\x90\x80\x80",
     "\\ufffd\xf0\x90\x80\x80"},
    {"low before high", u"\xdc00\xd800", "\\u{dc00}\\u{d800}", "\\ufffd\\ufffd"},
    {"replacement character", u"\xfffd", "\xef\xbf\xbd", "\xef\xbf\xbd"},
};

TEST(ListenLines, EachUnitIsWrittenOrEscapedAsItsOutputAsks) {
    for (const EncodingCase& c : kEncodingCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Plain(c.units), c.plain);
        EXPECT_EQ(Json(c.units), c.json);
    }
}

// Texts whose kinds of unit change at every place of an eight-unit block, so that each writer
// meets whole blocks of one kind, mixed blocks, pairs split across blocks and a short tail.
std::vector<std::u16string> BlockTexts() {
    const std::u16string pieces[] = {
        u"abcdefgh", u"中文中文中文中文", u"é",     u"\xd83d\xde00", u"\\", u"\"", u"\n",
        u"\x7f",     u"\u2028",           u"\xd800"};
    std::vector<std::u16string> texts;
    for (const std::u16string& a : pieces)
        for (const std::u16string& b : pieces)
            for (std::size_t lead = 0; lead < 9; ++lead)
                texts.push_back(std::u16string(lead, u'x') + a + b + a + u"中文中文中文中文中文" +
                                b);
    return texts;
}

TEST(ListenLines, EveryRunWriterWritesWhatThePortableOneWrites) {
    const std::vector<UnescapedRunWriter> writers = AvailableUnescapedRunWriters();
    ASSERT_EQ(std::string(writers.front().name), "portable");
    for (const std::u16string& text : BlockTexts()) {
        for (std::size_t from = 0; from < text.size(); ++from) {
            const char16_t* end = text.data() + text.size();
            std::string expected(3 * text.size(), '\0');
            const char16_t* portableStop = text.data() + from;
            expected.resize(static_cast<std::size_t>(
                writers.front().write(portableStop, end, expected.data()) - expected.data()));
            for (const UnescapedRunWriter& writer : writers) {
                SCOPED_TRACE(writer.name);
                std::string written(3 * text.size(), '\0');
                const char16_t* stop = text.data() + from;
                written.resize(static_cast<std::size_t>(writer.write(stop, end, written.data()) -
                                                        written.data()));
                EXPECT_EQ(written, expected);
                EXPECT_EQ(stop, portableStop);
            }
        }
    }
}

// Writes `text` from unit `from` with `writer`; gives the bytes and where it stopped.
std::pair<std::string, std::size_t> WrittenRun(const UnescapedRunWriter& writer,
                                               std::u16string_view text, std::size_t from) {
    std::string written(3 * text.size(), '\0');
    const char16_t* stop = text.data() + from;
    written.resize(static_cast<std::size_t>(
        writer.write(stop, text.data() + text.size(), written.data()) - written.data()));
    return {written, static_cast<std::size_t>(stop - text.data())};
}

// The two kinds of run the vector writers take whole: printable ASCII, and units that each take
// three bytes in UTF-8, from the first such unit to the last, with those around the line ends
// U+2028 and U+2029 and the surrogates; each cycles through its units.
struct RunKind {
    const char* what;
    std::u16string units;
};

const RunKind kRunKinds[] = {
    {"printable ASCII", u"abcdefghijklmnopqrstuvwxyz !~ABC"},
    {"three-byte units", u"\x800\x4e2d\x2027\x202a\xd7ff\xe000\xfffd\xffff\x4141\x6261"},
};

// What ends a run, or continues it: the edges of printable ASCII, the units a run stops at,
// units whose low byte is printable ASCII (which a writer that packs units to bytes must not
// take for it), the edges of the two- and three-byte ranges, and a surrogate pair.
const std::u16string kRunEnds[] = {
    u" ",
    u"~",
    u"\x7f",
    u"\x1f",
    std::u16string(1, u'\0'),
    u"\"",
    u"\\",
    u"\x80",
    u"\xff",
    u"\x100",
    u"\x141",
    u"\x4e22",
    u"\x805c",
    u"\xff41",
    u"\x85",
    u"\x7ff",
    u"\x800",
    u"\x2028",
    u"\x2029",
    u"\xd7ff",
    u"\xd800",
    u"\xdc00",
    u"\xdfff",
    u"\xe000",
    u"\xffff",
    u"\xd83d\xde00",
    u"\xfffd",
    u"\u4e2d",
    u"\u00e9",
};

// A run of each kind that ends at every place of the blocks and steps of each writer (8, 16,
// 32 units), at one of the units above, with text of each length behind it; written from an
// even and an odd unit, so that the blocks lie both ways against the vectors' alignment.
TEST(ListenLines, EveryRunWriterWritesRunsOfEveryLengthAsThePortableOne) {
    const std::vector<UnescapedRunWriter> writers = AvailableUnescapedRunWriters();
    ASSERT_EQ(std::string(writers.front().name), "portable");
    for (const RunKind& kind : kRunKinds) {
        SCOPED_TRACE(kind.what);
        for (const std::u16string& runEnd : kRunEnds) {
            for (std::size_t length = 0; length <= 100; ++length) {
                for (const std::size_t trail : {0, 1, 17, 40}) {
                    // One unit more than the run's length, for the run written from unit 1.
                    std::u16string text;
                    for (std::size_t at = 0; at <= length; ++at)
                        text.push_back(kind.units[at % kind.units.size()]);
                    text += runEnd;
                    text += std::u16string(trail, u'Z');
                    SCOPED_TRACE(testing::Message()
                                 << "run " << length << ", then unit " << std::hex << +runEnd[0]
                                 << std::dec << " and " << trail);
                    for (const std::size_t from : {0, 1}) {
                        const auto expected = WrittenRun(writers.front(), text, from);
                        for (const UnescapedRunWriter& writer : writers) {
                            SCOPED_TRACE(writer.name);
                            EXPECT_EQ(WrittenRun(writer, text, from), expected);
                        }
                    }
                }
            }
        }
    }
}

struct LoneSurrogateCase {
    const char* what;
    std::u16string units;
    bool lone;
};

const LoneSurrogateCase kLoneSurrogateCases[] = {
    {"no surrogate", u"", false},
    {"a pair", u"\xd83d\xde00", false},
    {"two pairs", u"\xd83d\xde00\xdbff\xdfff", false},
    {"the units around the surrogates", u"\xd7ff\xe000", false},
    {"a lone high surrogate", u"\xd800", true},
    {"a lone low surrogate", u"\xdfff", true},
    {"low before high", u"\xdc00\xd800", true},
    {"two high surrogates and a low one", u"\xd800\xd800\xdc00", true},
    {"a pair and a lone low surrogate", u"\xd83d\xde00\xde00", true},
    {"a high surrogate before U+E000", u"\xdbff\xe000", true},
};

// Each case at every place of the steps the run writers take (8, 16 and 32 units), so that a
// pair is split across two steps, the surrogates lie in a step's last units or in the units left
// over after the last step, and the text ends right behind them or goes on past the next step.
TEST(ListenLines, TheJsonWriterSaysWhetherItReplacedALoneSurrogateWhereverItLies) {
    for (const LoneSurrogateCase& c : kLoneSurrogateCases) {
        SCOPED_TRACE(c.what);
        for (const char16_t filler : {u'a', u'\u4e2d'}) {
            for (std::size_t lead = 0; lead <= 70; ++lead) {
                for (const std::size_t trail : {0, 1, 31, 64}) {
                    const std::u16string text =
                        std::u16string(lead, filler) + c.units + std::u16string(trail, filler);
                    SCOPED_TRACE(testing::Message() << "lead " << lead << ", trail " << trail);
                    std::string out(text.size() * kMostEncodedBytesPerUnit, '\0');
                    bool replaced = false;
                    WriteJsonText(text, out.data(), replaced);
                    EXPECT_EQ(replaced, c.lone);
                }
            }
        }
    }
}

struct SplitCase {
    const char* what;
    std::vector<unsigned char> bytes;
    std::u16string first;
    std::u16string second;
    bool secondEnded;
    std::size_t afterEnd;
};

std::vector<SplitCase> SplitCases() {
    const std::vector<unsigned char> alice = RecordBytes(u"alice", u"hello");
    std::vector<unsigned char> oddZero = FirstBytes(RecordBytes(u"alice", u"hi"), 45);
    std::vector<unsigned char> emptyFirst = RecordBytes(u"", u"hello");
    return {
        {"whole record", alice, u"alice", u"hello", true, 0},
        {"first runs on", RecordBytes(u"ABCDEFGHIJKLMNOPQRST", u"xyz"), u"ABCDEFGHIJKLMNOPQRSTxyz",
         u"xyz", true, 0},
        {"first runs on to the end", FirstBytes(RecordBytes(u"ABCDEFGHIJKLMNOPQRST", u"xyz"), 46),
         u"ABCDEFGHIJKLMNOPQRSTxyz", u"xyz", false, 0},
        {"first fills its field and ends there",
         Concatenated(RecordBytes(u"ABCDEFGHIJKLMNOPQRST", u""), {0x61, 0}),
         u"ABCDEFGHIJKLMNOPQRST", u"", true, 2},
        {"empty first", emptyFirst, u"", u"hello", true, 0},
        {"two records in one read", Concatenated(alice, RecordBytes(u"bob", u"world")), u"alice",
         u"hello", true, 52},
        {"second without its NUL", FirstBytes(alice, 50), u"alice", u"hello", false, 0},
        {"exactly the field", FirstBytes(alice, 40), u"alice", u"", false, 0},
        {"shorter than the field, odd", FirstBytes(alice, 7), u"alic", u"", false, 0},
        // The odd last byte is a code unit of its own value: 0x00 is a NUL, which ends the text.
        {"odd count, last byte zero", oddZero, u"alice", u"hi", true, 0},
        {"odd count, last byte zero right behind the field",
         Concatenated(FirstBytes(alice, 40), {0}), u"alice", u"", true, 0},
        {"first runs on, odd count, last byte zero",
         FirstBytes(RecordBytes(u"ABCDEFGHIJKLMNOPQRST", u"xyz"), 47), u"ABCDEFGHIJKLMNOPQRSTxyz",
         u"xyz", true, 0},
        {"odd count, last byte a letter", Concatenated(FirstBytes(alice, 48), {0x21}), u"alice",
         u"hell!", false, 0},
        {"odd count inside the field", {0x61, 0, 0x62}, u"ab", u"", false, 0},
        {"one byte", {0x61}, u"a", u"", false, 0},
        {"a NUL right behind the field's end", Concatenated(FirstBytes(alice, 40), {0, 0, 0x61, 0}),
         u"alice", u"", true, 2},
    };
}

// The texts of each read, by one reader kept from read to read as the program keeps it, so that
// a short read follows a long one in the same storage; they are those of the window's display
// text.
TEST(ListenLines, TheTextsOfAReadAreThoseOfItsDisplayText) {
    RecordTexts texts;
    for (int pass = 0; pass < 2; ++pass) {
        for (const SplitCase& c : SplitCases()) {
            SCOPED_TRACE(c.what);
            const std::u16string text = FormatReceivedRecord(c.bytes.data(), c.bytes.size());
            ASSERT_EQ(text, ReferenceDisplayText(c.bytes));
            const ReceivedParts parts = texts.Read(c.bytes.data(), c.bytes.size());
            EXPECT_EQ(std::u16string(parts.first), c.first);
            EXPECT_EQ(std::u16string(parts.second), c.second);
            EXPECT_EQ(parts.secondEnded, c.secondEnded);
            EXPECT_EQ(parts.afterEnd, c.afterEnd);
            EXPECT_TRUE(parts.DisplayTextIs(text));
        }
        const std::vector<unsigned char> longest(100000, 'x');
        const ReceivedParts parts = texts.Read(longest.data(), longest.size());
        EXPECT_EQ(parts.first.size(), 50000u);
        EXPECT_EQ(parts.second.size(), 49980u);
        EXPECT_TRUE(parts.DisplayTextIs(FormatReceivedRecord(longest.data(), longest.size())));
    }
}

// --expect compares its text with the display text, which the texts make without being joined.
TEST(ListenLines, TheDisplayTextIsTheFirstTextAColonAndTheSecondText) {
    ReceivedParts parts;
    parts.first = u"a:b";
    parts.second = u"c";
    EXPECT_TRUE(parts.DisplayTextIs(u"a:b:c"));
    for (const std::u16string_view other :
         {u"a:b:", u"a:b:cc", u"a:bxc", u"a:b:d", u"b:b:c", u"a:b:c:", u"", u"a:b;c"}) {
        SCOPED_TRACE(testing::Message() << std::string(other.begin(), other.end()));
        EXPECT_FALSE(parts.DisplayTextIs(other));
    }
    EXPECT_TRUE(ReceivedParts{}.DisplayTextIs(u":"));
    EXPECT_FALSE(ReceivedParts{}.DisplayTextIs(u""));
}

std::string Joined(const ReadLine& line) {
    std::string joined;
    for (const std::string_view piece : line.Pieces()) joined += piece;
    return joined;
}

QString Q(std::u16string_view units) {
    return QString::fromUtf16(units.data(), static_cast<qsizetype>(units.size()));
}

struct FirstLengthCase {
    std::string what;
    std::vector<unsigned char> bytes;
};

// A first text of every length its field can hold with its NUL, 0 to 19 units, with zeros and
// with other bytes behind that NUL; one of 20 units, which fills the field and runs on through
// the second text; and one of 20 units whose second text is empty.
std::vector<FirstLengthCase> FirstLengthCases() {
    std::vector<FirstLengthCase> cases;
    for (std::size_t length = 0; length <= 20; ++length) {
        std::u16string first;
        for (std::size_t i = 0; i < length; ++i)
            first.push_back(i % 7 == 6 ? u'中' : static_cast<char16_t>(u'a' + i));
        const std::vector<unsigned char> bytes = RecordBytes(first, u"xyz");
        cases.push_back({std::to_string(length) + " units", bytes});
        if (length < 19) {
            std::vector<unsigned char> filled = bytes;
            for (std::size_t at = 2 * length + 2; at < kFirstTextFieldBytes; ++at) filled[at] = 'Z';
            cases.push_back(
                {std::to_string(length) + " units, the field filled behind its NUL", filled});
        }
    }
    cases.push_back(
        {"20 units and an empty second text", RecordBytes(u"ABCDEFGHIJKLMNOPQRST", u"")});
    return cases;
}

// The texts of the record against the reference reading, as the plain line and the JSON object
// of the lines library show it.
TEST(ListenLines, EveryLengthOfTheFirstTextGivesTheTextsOfTheReferenceReading) {
    ReadLine line;
    for (const FirstLengthCase& c : FirstLengthCases()) {
        SCOPED_TRACE(c.what);
        const std::u16string first = ReferenceText(c.bytes.data(), c.bytes.size(), 0);
        const std::u16string second =
            ReferenceText(c.bytes.data(), c.bytes.size(), kFirstTextFieldBytes);
        const std::u16string display = ReferenceDisplayText(c.bytes);
        ASSERT_EQ(FormatReceivedRecord(c.bytes.data(), c.bytes.size()), display);
        RecordTexts texts;
        const ReceivedParts parts = texts.Read(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(std::u16string(parts.first), first);
        EXPECT_EQ(std::u16string(parts.second), second);
        EXPECT_TRUE(parts.secondEnded);
        EXPECT_EQ(parts.afterEnd, 0u);

        line.MakePlain(parts);
        EXPECT_EQ(Joined(line), Q(display).toStdString() + "\n");

        line.MakeJson({}, "127.0.0.1:7", c.bytes.size(), parts);
        const std::string json = Joined(line);
        ASSERT_EQ(json.back(), '\n');
        QJsonParseError error{};
        const QJsonObject read =
            QJsonDocument::fromJson(QByteArray::fromStdString(json), &error).object();
        ASSERT_EQ(error.error, QJsonParseError::NoError) << json;
        EXPECT_EQ(read.value(QStringLiteral("bytes")).toInteger(),
                  static_cast<qint64>(c.bytes.size()));
        EXPECT_EQ(read.value(QStringLiteral("first")).toString(), Q(first));
        EXPECT_EQ(read.value(QStringLiteral("second")).toString(), Q(second));
        EXPECT_EQ(read.value(QStringLiteral("text")).toString(), Q(display));
        EXPECT_TRUE(read.value(QStringLiteral("second_ended")).toBool());
        EXPECT_EQ(read.value(QStringLiteral("after_end")).toInteger(), 0);
    }
}

// Whether `units` hold a surrogate that is not half of a pair, unit by unit.
bool HoldsLoneSurrogate(std::u16string_view units) {
    const auto high = [](char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; };
    const auto low = [](char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; };
    for (std::size_t at = 0; at < units.size(); ++at) {
        if (high(units[at]) && at + 1 < units.size() && low(units[at + 1])) {
            ++at;
        } else if (high(units[at]) || low(units[at])) {
            return true;
        }
    }
    return false;
}

// A first text that runs on is encoded as its field and the second text's encoding: whatever
// lies at the end of the field and at the start of the second text, the JSON line gives the
// exact units exactly when one of the two texts holds a lone surrogate.
TEST(ListenLines, TheJsonLineGivesTheUnitsExactlyWhenATextHoldsALoneSurrogate) {
    const char16_t kinds[] = {u'a', 0xD83D, 0xDE00};
    ReadLine line;
    RecordTexts texts;
    for (const char16_t fieldEnd : kinds) {
        for (const char16_t secondStart : kinds) {
            for (const char16_t secondNext : kinds) {
                std::u16string first(19, u'a');
                first.push_back(fieldEnd);
                const std::u16string second = {secondStart, secondNext, u'z'};
                const std::vector<unsigned char> bytes = RecordBytes(first, second);
                const ReceivedParts parts = texts.Read(bytes.data(), bytes.size());
                SCOPED_TRACE(testing::Message()
                             << std::hex << +fieldEnd << " " << +secondStart << " " << +secondNext);
                line.MakeJson({}, "127.0.0.1:7", bytes.size(), parts);
                EXPECT_EQ(Joined(line).find("text_units") != std::string::npos,
                          HoldsLoneSurrogate(parts.first) || HoldsLoneSurrogate(parts.second));
            }
        }
    }
}

// A first text that runs on is written from the second text's encoding; where a surrogate pair
// spans the end of the first text's field, the first text is its own encoding, the pair whole.
TEST(ListenLines, AReadIsOneLineWhoseTextsAreEachWrittenWhole) {
    const struct {
        const char* what;
        std::vector<unsigned char> bytes;
        std::string plain;
        std::string json;
    } cases[] = {
        {"texts of their own", RecordBytes(u"alice", u"hello"), "alice:hello\n",
         R"({"event":"read","time":1781760614.012345,"peer":"127.0.0.1:7","bytes":52,"first":"alice","second":"hello",)"
         R"("text":"alice:hello","second_ended":true,"after_end":0})"
         "\n"},
        {"a first text that runs on", RecordBytes(u"ABCDEFGHIJKLMNOPQRST", u"x\n"),
         "ABCDEFGHIJKLMNOPQRSTx\\n:x\\n\n",
         R"({"event":"read","time":1781760614.012345,"peer":"127.0.0.1:7","bytes":46,"first":"ABCDEFGHIJKLMNOPQRSTx\n",)"
         R"("second":"x\n","text":"ABCDEFGHIJKLMNOPQRSTx\n:x\n","second_ended":true,)"
         R"("after_end":0})"
         "\n"},
        {"a pair across the field's end",
         RecordBytes(u"aaaaaaaaaaaaaaaaaaa\xd83d",
                     u"\xde00"
                     u"b"),
         "aaaaaaaaaaaaaaaaaaa\xf0\x9f\x98\x80"
         "b:\\u{de00}b\n",
         R"({"event":"read","time":1781760614.012345,"peer":"127.0.0.1:7","bytes":46,"first":"aaaaaaaaaaaaaaaaaaa)"
         "\xf0\x9f\x98\x80"
         R"(b","second":"\ufffdb","text":"aaaaaaaaaaaaaaaaaaa)"
         "\xf0\x9f\x98\x80"
         R"(b:\ufffdb","text_units":")"
         "0061006100610061006100610061006100610061006100610061006100610061006100610061"
         "d83dde000062003ade000062"
         R"(","second_ended":true,"after_end":0})"
         "\n"},
    };
    ReadLine line;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RecordTexts texts;
        const ReceivedParts parts = texts.Read(c.bytes.data(), c.bytes.size());
        line.MakePlain(parts);
        EXPECT_EQ(Joined(line), c.plain);
        line.MakeJson({1781760614012345}, "127.0.0.1:7", c.bytes.size(), parts);
        EXPECT_EQ(Joined(line), c.json);
    }
}

// Each form of an event's time, at the edges of what it holds: the fraction keeps its leading
// zeros, the date runs through a leap day, and a clock outside 1970 to 9999 is written as the
// nearest moment inside.
TEST(ListenLines, AnEventsTimeIsWrittenInSecondsForJsonAndInIso8601ForPlainLines) {
    const struct {
        std::int64_t microseconds;
        const char* json;
        const char* plain;
    } cases[] = {
        {0, "0.000000", "1970-01-01T00:00:00.000000Z"},
        {-1, "0.000000", "1970-01-01T00:00:00.000000Z"},
        {1781760614012345, "1781760614.012345", "2026-06-18T05:30:14.012345Z"},
        {951782400000001, "951782400.000001", "2000-02-29T00:00:00.000001Z"},
        {4107542399999999, "4107542399.999999", "2100-02-28T23:59:59.999999Z"},
        {253402300799999999, "253402300799.999999", "9999-12-31T23:59:59.999999Z"},
        {INT64_MAX, "253402300799.999999", "9999-12-31T23:59:59.999999Z"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.microseconds);
        char text[kMostTimeBytes];
        EXPECT_EQ(std::string(text, WriteJsonTime({c.microseconds}, text)), c.json);
        EXPECT_EQ(std::string(text, WritePlainTime({c.microseconds}, text)), c.plain);
    }
    LineBuffer line;
    AppendJsonEventHead(line, "summary", {1781760614012345});
    EXPECT_EQ(std::string(line.Data(), line.Size()),
              R"({"event":"summary","time":1781760614.012345)");
}

}  // namespace
