// Where the caret of the received-text view goes: by character over surrogate pairs and line
// breaks, by word, and the word a double click selects.

#include "platform/controls/textview/CaretMoves.h"

#include <gtest/gtest.h>

#include <QChar>
#include <string>
#include <vector>

#include "platform/controls/textview/CodeUnits.h"

namespace {

struct Indexed {
    explicit Indexed(std::u16string t) : text(std::move(t)) { lines.Build(text); }
    std::u16string text;
    LineIndex lines;
};

TEST(CaretMoves, ACharacterStepTakesASurrogatePairOrALineBreakWhole) {
    struct Case {
        const char* name;
        // Every stop from the start to the end; backwards the same in reverse.
        std::vector<std::size_t> stops;
        std::u16string text;
    };
    const Case cases[] = {
        {"empty", {0}, u""},
        // a, CR LF, a pair, a lone high surrogate, b, CR, c, LF, and the empty last line.
        {"pairs and breaks",
         {0, 1, 3, 5, 6, 7, 8, 9, 10},
         u"a\r\n\xD83D\xDE00\xD800"
         u"b\rc\n"},
        {"lone low surrogates", {0, 1, 2, 3}, u"\xDC00\xDC00x"},
        {"a pair's halves on either side of a break", {0, 1, 2, 3}, u"\xD83D\n\xDE00"},
        {"reversed pair", {0, 1, 2}, u"\xDE00\xD83D"},
        {"CR CR LF", {0, 1, 3}, u"\r\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Indexed t(c.text);
        std::vector<std::size_t> forward = {0};
        while (forward.back() < t.text.size())
            forward.push_back(NextPosition(t.text, t.lines, forward.back()));
        EXPECT_EQ(forward, c.stops);
        EXPECT_EQ(NextPosition(t.text, t.lines, t.text.size()), t.text.size());

        std::vector<std::size_t> backward = {t.text.size()};
        while (backward.back() > 0)
            backward.push_back(PreviousPosition(t.text, t.lines, backward.back()));
        EXPECT_EQ(backward, std::vector<std::size_t>(c.stops.rbegin(), c.stops.rend()));
        EXPECT_EQ(PreviousPosition(t.text, t.lines, 0), 0u);
    }
}

TEST(CaretMoves, FromInsideALineBreakOrPastTheEndACharacterStepLandsOnAStop) {
    const Indexed t(u"ab\r\ncd");
    EXPECT_EQ(NextPosition(t.text, t.lines, 3), 4u);
    EXPECT_EQ(PreviousPosition(t.text, t.lines, 3), 2u);
    EXPECT_EQ(NextPosition(t.text, t.lines, 100), 6u);
    EXPECT_EQ(PreviousPosition(t.text, t.lines, 100), 5u);
}

TEST(CaretMoves, WordStepsGoToTheStartOfAWord) {
    // "alpha  beta\r\ngo\x3000" "end": words start at 0, 7, 13 and 16.
    const std::u16string text =
        u"alpha  beta\r\ngo\x3000"
        u"end";
    struct Case {
        std::size_t from;
        std::size_t next;
        std::size_t previous;
    };
    const Case cases[] = {
        {0, 7, 0},   {3, 7, 0},   {5, 7, 0},    {7, 13, 0},   {9, 13, 7},
        {11, 13, 7}, {13, 16, 7}, {16, 19, 13}, {19, 19, 16},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NextWordStart(text, c.from), c.next) << "from " << c.from;
        EXPECT_EQ(PreviousWordStart(text, c.from), c.previous) << "from " << c.from;
    }
    EXPECT_EQ(PreviousWordStart(text, 100), 16u);
}

TEST(CaretMoves, ADoubleClickSelectsTheRunOfSpaceOrOfWordAroundItWithinItsLine) {
    // Lines: "ab  cd" (0-6, CR LF), "" (8, LF), " x\xA0y" (9-13).
    const Indexed t(u"ab  cd\r\n\n x\xA0y");
    struct Case {
        std::size_t offset;
        std::size_t start;
        std::size_t end;
    };
    const Case cases[] = {
        {0, 0, 2},
        {1, 0, 2},
        {2, 2, 4},
        {3, 2, 4},
        {4, 4, 6},
        {5, 4, 6},
        // At the end of a line, or inside its break: the character before.
        {6, 4, 6},
        {7, 4, 6},
        // An empty line: nothing, at its start.
        {8, 8, 8},
        {9, 9, 10},
        {10, 10, 11},
        {11, 11, 12},
        {12, 12, 13},
        {13, 12, 13},
        {100, 12, 13},
    };
    for (const Case& c : cases) {
        const TextRange word = WordAt(t.text, t.lines, c.offset);
        EXPECT_EQ(word.start, c.start) << "offset " << c.offset;
        EXPECT_EQ(word.end, c.end) << "offset " << c.offset;
    }
}

TEST(CaretMoves, SpaceIsWhatTheToolkitCallsSpaceForEveryCodeUnit) {
    for (char32_t unit = 0; unit <= 0xFFFF; ++unit) {
        const auto u = static_cast<char16_t>(unit);
        ASSERT_EQ(IsSpace(u), QChar(u).isSpace()) << std::hex << "U+" << static_cast<int>(unit);
    }
}

}  // namespace
