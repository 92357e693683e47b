#include "net/ReceivedRecord.h"

#include <gtest/gtest.h>

#include "support/ReferenceDisplayText.h"

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// A record: the first text padded with `fill` to 40 bytes (or not padded when it is longer),
// then the raw bytes of `rest`.
Bytes Record(std::u16string_view first, const Bytes& rest, unsigned char fill = 0) {
    Bytes out = Utf16LeBytes(first);
    if (out.size() < 40) out.resize(40, fill);
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const Bytes kNul = {0, 0};

// Converts through a heap buffer of exactly the record's size, so a read past the count is an
// AddressSanitizer error rather than a silent read of the terminator byte.
std::u16string Convert(const Bytes& record) {
    auto exact = std::make_unique<unsigned char[]>(record.size());
    std::copy(record.begin(), record.end(), exact.get());
    return FormatReceivedRecord(exact.get(), record.size());
}

struct Case {
    const char* name;
    Bytes record;
    std::u16string expected;
};

// Names the case in test output; without it the test framework prints the case's raw bytes,
// unset string buffers included.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class FormatReceivedRecordTest : public ::testing::TestWithParam<Case> {};

TEST_P(FormatReceivedRecordTest, GivesTheDisplayText) {
    EXPECT_EQ(Convert(GetParam().record), GetParam().expected);
}

const Bytes kTwentyLetters = Utf16LeBytes(u"ABCDEFGHIJKLMNOPQRST");

INSTANTIATE_TEST_SUITE_P(
    Records, FormatReceivedRecordTest,
    ::testing::Values(
        Case{"alice_hello", Record(u"alice", Utf16LeBytes(u"hello") + kNul), u"alice:hello"},
        Case{"first_text_runs_on_through_the_second", kTwentyLetters + Utf16LeBytes(u"xyz") + kNul,
             u"ABCDEFGHIJKLMNOPQRSTxyz:xyz"},
        Case{"empty_first_text", Record(u"", Utf16LeBytes(u"hello") + kNul), u":hello"},
        Case{"empty_second_text", Record(u"alice", kNul), u"alice:"},
        Case{"second_text_ends_with_the_bytes", Record(u"alice", Utf16LeBytes(u"hello")),
             u"alice:hello"},
        Case{"bytes_after_the_first_nul_do_not_show",
             Utf16LeBytes(u"ab") + kNul + Bytes(34, 'Z') + Utf16LeBytes(u"c") + kNul, u"ab:c"},
        Case{"exactly_forty_bytes", Record(u"alice", {}), u"alice:"},
        Case{"only_the_first_of_two_records",
             Record(u"alice", Utf16LeBytes(u"hello") + kNul + Utf16LeBytes(u"world")),
             u"alice:hello"},
        Case{"low_byte_first", Bytes{0x61, 0x00} + kNul + Bytes(36, 0), u"a:"},
        Case{"high_byte_second", Bytes{0x00, 0x61} + kNul + Bytes(36, 0), u"\x6100:"},
        Case{"no_byte_order_mark", Bytes{0xFF, 0xFE, 0x61, 0x00} + kNul + Bytes(34, 0),
             u"\xFEFF"
             u"a:"},
        Case{"lone_surrogate_and_crlf_pass_unchanged",
             Record(u"a\xD800"
                    u"b",
                    Utf16LeBytes(u"x\r\ny") + kNul),
             u"a\xD800"
             u"b:x\r\ny"},
        // A record shorter than its field: the first text within the bytes, an empty second.
        Case{"short_record", Utf16LeBytes(u"abc"), u"abc:"},
        Case{"short_record_with_nul", Utf16LeBytes(u"ab") + kNul + Utf16LeBytes(u"c"), u"ab:"},
        Case{"one_byte", Bytes{0x41}, u"A:"},
        // An odd count: the lone last byte forms the code unit of its own value.
        Case{"odd_count_last_byte_shows", Record(u"alice", Utf16LeBytes(u"hi") + Bytes{0x21}),
             u"alice:hi!"},
        Case{"odd_count_zero_byte_ends_the_text",
             Record(u"alice", Utf16LeBytes(u"hi") + Bytes{0x00}), u"alice:hi"},
        Case{"odd_count_inside_the_field", Utf16LeBytes(u"abc") + Bytes{0x64}, u"abcd:"},
        Case{"odd_count_first_text_runs_on", kTwentyLetters + Bytes{0x7A},
             u"ABCDEFGHIJKLMNOPQRSTz:z"},
        // NUL code units lie on even offsets only: a zero byte pair straddling two units is no NUL.
        Case{"zero_bytes_across_two_units_are_no_nul",
             Record(u"\x4100\x0042", Utf16LeBytes(u"x") + kNul), u"\x4100\x0042:x"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FormatReceivedRecord, LongestDisplayTextRepeatsTheSecondText) {
    Bytes record(100000);
    for (std::size_t i = 0; i < record.size(); ++i)
        record[i] = static_cast<unsigned char>(1 + i % 251);
    const std::u16string text = Convert(record);

    ASSERT_EQ(text.size(), 50000u + 1u + 49980u);
    EXPECT_EQ(text[50000], u':');
    for (std::size_t unit = 0; unit < 50000; ++unit) {
        const char16_t expected =
            static_cast<char16_t>(record[2 * unit] | record[2 * unit + 1] << 8);
        ASSERT_EQ(text[unit], expected) << unit;
        if (unit >= 20) {
            ASSERT_EQ(text[50001 + unit - 20], expected) << unit;
        }
    }
}

// Letters of a long text, so that the units of every position differ.
std::u16string Letters(std::size_t count) {
    std::u16string text;
    for (std::size_t i = 0; i < count; ++i) text.push_back(static_cast<char16_t>(u'A' + i % 26));
    return text;
}

TEST(FormatReceivedRecord, FirstTextEndsAtANulInAnyPositionOfALongRead) {
    // Past its field the first text is copied in blocks; its tail is the second text.
    for (std::size_t nul = 20; nul < 300; ++nul) {
        std::u16string units = Letters(300);
        units[nul] = u'\0';
        const std::u16string first = units.substr(0, nul);
        EXPECT_EQ(Convert(Utf16LeBytes(units)), first + u':' + first.substr(20)) << nul;
    }
}

TEST(FormatReceivedRecord, SecondTextEndsAtANulInAnyPositionOfALongRead) {
    for (std::size_t nul = 0; nul < 300; ++nul) {
        std::u16string second = Letters(300);
        second[nul] = u'\0';
        EXPECT_EQ(Convert(Record(u"alice", Utf16LeBytes(second))),
                  u"alice:" + second.substr(0, nul))
            << nul;
    }
}

TEST(FormatReceivedRecord, TextsOfEveryLengthAroundTheShortTextLimit) {
    // Texts of up to a few hundred units are put together on the stack, longer ones straight in
    // the result; both ways must give the same texts, for odd counts too.
    for (std::size_t bytes = 440; bytes <= 600; ++bytes) {
        Bytes runsOn(bytes);
        for (std::size_t i = 0; i < bytes; ++i)
            runsOn[i] = static_cast<unsigned char>(i % 2 == 0 ? 'a' + i % 26 : 0x4E);
        EXPECT_EQ(Convert(runsOn), ReferenceDisplayText(runsOn)) << bytes;

        const Bytes secondOnly = Record(u"alice", Bytes(runsOn.begin(), runsOn.end() - 40));
        EXPECT_EQ(Convert(secondOnly), ReferenceDisplayText(secondOnly)) << bytes;
    }
}

TEST(FormatReceivedRecord, ShortTextsOfALongReadKeepNoRoomForTheLongest) {
    // The window keeps the text it shows; a long read whose texts end early must not keep
    // room for a display text of the whole read.
    const Bytes record = Record(u"alice", Utf16LeBytes(u"hello") + kNul + Bytes(99948, 'x'));
    const std::u16string text = Convert(record);
    EXPECT_EQ(text, u"alice:hello");
    EXPECT_LT(text.capacity(), 2048u);
}

TEST(FormatReceivedRecord, LongTextsThatEndEarlyInALongReadKeepNoRoomForTheLongest) {
    // Texts of a few hundred units or more are written straight into a string with room for the
    // longest display text of the read; when they end early, that room must be given back.
    struct Case {
        const char* name;
        Bytes record;
    };
    const Bytes rest = kNul + Bytes(99000, 'x');
    const Case cases[] = {
        {"second text", Record(u"alice", Utf16LeBytes(Letters(300)) + rest)},
        {"first text running on through the second", Utf16LeBytes(Letters(300)) + rest},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::u16string text = Convert(c.record);
        EXPECT_EQ(text, ReferenceDisplayText(c.record));
        EXPECT_GT(text.size(), 256u);
        EXPECT_LT(text.capacity(), text.size() + 2048);
    }
}

}  // namespace
