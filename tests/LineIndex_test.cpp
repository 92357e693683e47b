// The received-text view's line index: lines as an edit box breaks them, and the search for line
// breaks, which looks at 32 code units at a time, against a plain reference at every alignment.

#include "platform/controls/textview/LineIndex.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::u16string_view> Lines(const LineIndex& index, std::u16string_view text) {
    std::vector<std::u16string_view> lines;
    for (std::size_t i = 0; i < index.Count(); ++i)
        lines.push_back(text.substr(index[i].start, index[i].length));
    return lines;
}

// The first CR or LF, one unit after the other.
std::size_t ReferenceLineBreak(std::u16string_view text, std::size_t from) {
    for (std::size_t i = from; i < text.size(); ++i)
        if (text[i] == u'\r' || text[i] == u'\n') return i;
    return text.size();
}

TEST(LineIndex, BreaksAtCrLfLfAndCrAndKeepsAnEmptyLastLine) {
    struct Case {
        const char* name;
        std::u16string text;
        std::vector<std::u16string_view> lines;
        std::size_t longest;
    };
    const Case cases[] = {
        {"empty", u"", {u""}, 0},
        {"one line", u"alice:hello", {u"alice:hello"}, 11},
        {"CR LF, LF and CR", u"a\r\nbb\nc\rd", {u"a", u"bb", u"c", u"d"}, 2},
        {"CR before CR LF, then LF", u"\r\r\n\n", {u"", u"", u"", u""}, 0},
        {"LF CR is two breaks", u"x\n\ry", {u"x", u"", u"y"}, 1},
        {"final break", u"xyz\r\n", {u"xyz", u""}, 3},
        {"the longest line last", u"a\nbcd", {u"a", u"bcd"}, 3},
        {"controls and units that end in 0A or 0D are no breaks",
         u"\x0B\x0C\t\x0E\x800A\xFF0D\x0A0D\xD800",
         {u"\x0B\x0C\t\x0E\x800A\xFF0D\x0A0D\xD800"},
         8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LineIndex index;
        index.Build(c.text);
        EXPECT_EQ(Lines(index, c.text), c.lines);
        EXPECT_EQ(index.Longest(), c.longest);
    }
}

TEST(LineIndex, ANewTextReplacesTheLinesOfTheOneBefore) {
    LineIndex index;
    EXPECT_EQ(index.Count(), 1u);
    EXPECT_EQ(index[0].length, 0u);
    const std::u16string before = u"a long first line\nsecond\nthird\n";
    index.Build(before);
    ASSERT_EQ(index.Count(), 4u);
    const std::u16string after = u"ab\ncd";
    index.Build(after);
    EXPECT_EQ(Lines(index, after), (std::vector<std::u16string_view>{u"ab", u"cd"}));
    EXPECT_EQ(index.Longest(), 2u);
}

TEST(LineIndex, EachOffsetBelongsToTheLineThatHoldsItOrItsBreak) {
    const std::u16string text = u"ab\r\ncd\ne\r\rf";
    LineIndex index;
    index.Build(text);
    // Offset: the line, for every offset up to past the end.
    const std::size_t expected[] = {0, 0, 0, 0, 1, 1, 1, 2, 2, 3, 4, 4, 4, 4};
    for (std::size_t offset = 0; offset < std::size(expected); ++offset)
        EXPECT_EQ(index.LineOf(offset), expected[offset]) << "offset " << offset;
}

TEST(LineIndex, FindsTheFirstBreakWhereverItFallsInABlock) {
    // A break of each kind, and units that a careless block test mistakes for one, at every
    // position of texts longer than two blocks, searched from every start.
    const char16_t breaks[] = {u'\r', u'\n'};
    const char16_t lookalikes[] = {0x0E, 0x0C, 0x0B, 0x0000, 0x000D + 0x100, 0x800A, 0xFFFF};
    for (const std::size_t length : {1u, 31u, 32u, 33u, 64u, 97u}) {
        for (const char16_t filler : lookalikes) {
            const std::u16string plain(length, filler);
            for (std::size_t from = 0; from <= length; ++from)
                ASSERT_EQ(FindLineBreak(plain, from), length) << "filler " << int(filler);
            for (const char16_t unit : breaks) {
                for (std::size_t at = 0; at < length; ++at) {
                    std::u16string text = plain;
                    text[at] = unit;
                    for (std::size_t from = 0; from <= length; ++from) {
                        ASSERT_EQ(FindLineBreak(text, from), ReferenceLineBreak(text, from))
                            << "length " << length << ", break at " << at << ", from " << from
                            << ", filler " << int(filler);
                    }
                }
            }
        }
    }
}

TEST(LineIndex, FindsBreaksInAViewThatDoesNotStartOnABlock) {
    const std::u16string text = std::u16string(100, u'x') + u"\n" + std::u16string(40, u'y');
    for (std::size_t skip = 0; skip < 40; ++skip) {
        const std::u16string_view view = std::u16string_view(text).substr(skip);
        EXPECT_EQ(FindLineBreak(view, 0), 100 - skip);
    }
}

}  // namespace
