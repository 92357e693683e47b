// The lines a screen reader is given of the received-text view: short lines whole with their
// break, long lines in pieces that end after a space where one is near, never inside a surrogate
// pair, and that together give back the text.

#include "platform/controls/textview/ReadingLines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::u16string Repeated(std::u16string_view piece, std::size_t times) {
    std::u16string text;
    for (std::size_t i = 0; i < times; ++i) text += piece;
    return text;
}

TEST(ReadingLines, LongLinesComeInPiecesThatTileTheTextAndEveryOffsetFindsItsOwn) {
    struct Case {
        const char* name;
        std::u16string text;
        // The start of every reading line, in order.
        std::vector<std::size_t> starts;
    };
    std::vector<std::size_t> everyHundred;
    for (std::size_t start = 0; start < 100000; start += 100) everyHundred.push_back(start);
    const Case cases[] = {
        {"empty", u"", {0}},
        {"short lines whole, each with its break", u"alice:hello\r\nbob", {0, 13}},
        {"a line of exactly the most units", Repeated(u"a", kMostReadingUnits) + u"\nb", {0, 101}},
        {"one unit more", Repeated(u"a", kMostReadingUnits + 1), {0, 100}},
        {"the longest display text, no space", Repeated(u"\x4141", 100000), everyHundred},
        // Spaces at 7, 15, 23, ...: each piece ends after the last space within its 100 units.
        {"words", Repeated(u"abcdefg ", 40), {0, 96, 192, 288}},
        // Spaces too far back are not used: the piece ends at 100.
        {"a space long before the end", u"a " + Repeated(u"b", 200), {0, 100, 200}},
        // Pairs at 1-2, 3-4, ..., 99-100: the piece ends before the pair, not inside it.
        {"surrogate pairs", u"x" + Repeated(u"\xD83D\xDE00", 100), {0, 99, 199}},
        {"a long line, its break, a short one", Repeated(u"A", 150) + u"\r\nok", {0, 100, 152}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LineIndex lines;
        lines.Build(c.text);
        std::vector<std::size_t> starts;
        std::u16string joined;
        std::size_t at = 0;
        do {
            const TextRange line = ReadingLineAt(c.text, lines, at);
            ASSERT_EQ(line.start, at);
            ASSERT_TRUE(c.text.empty() || line.end > line.start);
            starts.push_back(line.start);
            const std::u16string_view piece =
                std::u16string_view(c.text).substr(line.start, line.end - line.start);
            std::size_t breakUnits = 0;
            while (breakUnits < piece.size() && (piece[piece.size() - 1 - breakUnits] == u'\n' ||
                                                 piece[piece.size() - 1 - breakUnits] == u'\r'))
                ++breakUnits;
            EXPECT_LE(piece.size() - breakUnits, kMostReadingUnits) << "at " << at;
            joined += piece;
            // Every offset inside finds this line (in the longest text its last and every 97th);
            // the end of the text finds the last one.
            const std::size_t step = c.text.size() > 1000 ? 97 : 1;
            std::vector<std::size_t> offsets;
            for (std::size_t offset = line.start; offset < line.end; offset += step)
                offsets.push_back(offset);
            if (line.end > line.start) offsets.push_back(line.end - 1);
            for (const std::size_t offset : offsets) {
                const TextRange found = ReadingLineAt(c.text, lines, offset);
                ASSERT_EQ(found.start, line.start) << "offset " << offset;
                ASSERT_EQ(found.end, line.end) << "offset " << offset;
            }
            at = line.end;
        } while (at < c.text.size());
        EXPECT_EQ(starts, c.starts);
        EXPECT_EQ(joined, c.text);
        const TextRange last = ReadingLineAt(c.text, lines, c.text.size() + 5);
        EXPECT_EQ(last.start, starts.back());
        EXPECT_EQ(last.end, c.text.size());
    }
}

// Up and Down go through a long line a reading line at a time, at the same distance from the
// reading line's start, before they leave it.
TEST(ReadingLines, LineStepsGoThroughALongLineAtTheSameColumn) {
    // Line 1 is 6-256: reading lines 6-106, 106-206 and 206-256 with its break.
    const std::u16string text = u"first\n" + Repeated(u"A", 250) + u"\nlast";
    const std::u16string pairs = u"x" + Repeated(u"\xD83D\xDE00", 100);
    const std::u16string spaced =
        Repeated(u"A", 100) + Repeated(u"b", 90) + u" " + Repeated(u"c", 100);
    struct Case {
        const std::u16string* text;
        std::size_t from;
        bool forward;
        std::size_t to;
    };
    const Case cases[] = {
        {&text, 11, true, 111},
        {&text, 111, true, 211},
        {&text, 211, true, 211},
        {&text, 255, false, 155},
        {&text, 106, false, 6},
        {&text, 6, false, 6},
        {&text, 0, true, 0},
        {&text, 258, false, 258},
        // Past the end of a shorter last reading line: its end, the line's end.
        {&text, 199, true, 256},
        {&text, 256, false, 156},
        // Kept inside a shorter next reading line (100-191, ended after its space): before its
        // end, which is the one after's start.
        {&spaced, 99, true, 190},
        // Never between the halves of a surrogate pair.
        {&pairs, 1, true, 99},
    };
    for (const Case& c : cases) {
        LineIndex lines;
        lines.Build(*c.text);
        EXPECT_EQ(ReadingLineStep(*c.text, lines, c.from, c.forward), c.to)
            << c.from << (c.forward ? " forward" : " back");
    }
}

}  // namespace
