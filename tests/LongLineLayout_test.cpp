// How the received-text view places its lines across, with a font of known advances: short lines
// whole, long ones through a window that covers the view, moves only forward and ends on the
// line's end; the caret brought into view; what is measured of a line and when it is forgotten.

#include "platform/controls/textview/LongLineLayout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/controls/textview/CodeUnits.h"

namespace {

constexpr double kAverage = 7;

// Advances in pixels: W and ideographs twice the average, i and l half of it, a surrogate pair's
// high half the pair's advance and its low half none.
double Advance(char16_t unit) {
    if (unit == u'W' || (unit >= 0x4E00 && unit <= 0x9FFF) || IsHighSurrogate(unit))
        return 2 * kAverage;
    if (unit == u'i' || unit == u'l') return kAverage / 2;
    if (IsLowSurrogate(unit)) return 0;
    return kAverage;
}

class FakeRun final : public ShapedRun {
public:
    explicit FakeRun(std::u16string_view units) {
        m_x.reserve(units.size() + 1);
        m_x.push_back(0);
        for (const char16_t unit : units) m_x.push_back(m_x.back() + Advance(unit));
    }
    double Width() const override { return m_x.back(); }
    double CursorX(std::size_t position) const override { return m_x[std::min(position, Count())]; }
    std::size_t CursorAt(double x) const override {
        const auto after = std::lower_bound(m_x.begin(), m_x.end(), x);
        if (after == m_x.end()) return Count();
        if (after == m_x.begin()) return 0;
        const auto before = after - 1;
        return static_cast<std::size_t>((x - *before <= *after - x ? before : after) - m_x.begin());
    }
    std::size_t CharacterAt(double x) const override {
        const auto after = std::upper_bound(m_x.begin(), m_x.end(), x);
        if (after == m_x.begin()) return 0;
        return std::min(Count(), static_cast<std::size_t>(after - m_x.begin()) - 1);
    }

private:
    std::size_t Count() const { return m_x.size() - 1; }
    std::vector<double> m_x;
};

class FakeShaper final : public TextShaper {
public:
    std::unique_ptr<ShapedRun> Shape(std::u16string_view units) const override {
        ++calls;
        longestRun = std::max(longestRun, units.size());
        return std::make_unique<FakeRun>(units);
    }
    mutable int calls = 0;
    mutable std::size_t longestRun = 0;
};

std::u16string Repeated(std::u16string_view unit, std::size_t units) {
    std::u16string text;
    while (text.size() < units) text += unit;
    text.resize(units);
    return text;
}

struct LongLine {
    const char* name;
    std::u16string text;
};

std::vector<LongLine> LongLines() {
    return {
        {"average letters", Repeated(u"alice hello Record status value queue ", 100000)},
        {"wide letters", Repeated(u"W", 30000)},
        {"narrow letters", Repeated(u"il", 40000)},
        {"ideographs", Repeated(u"\x4E2D\x6587", 20000)},
        {"surrogate pairs among letters", Repeated(u"ab\xD83D\xDE00xyz", 50001)},
        {"wide start, narrow end", Repeated(u"W", 20000) + Repeated(u"i", 20000)},
        {"narrow start, wide end", Repeated(u"i", 20000) + Repeated(u"W", 20000)},
    };
}

// At the end of the range a line laid out whole ends a margin and the caret short of the view's
// right edge; a long line ends there too, give or take what rounding the range to whole pixels
// moves a character of at most twice the average width.
void ExpectEndWhereAWholeLineEnds(double endX, int width) {
    const double end = width - LongLineLayout::kMargin - LongLineLayout::kCaretWidth;
    EXPECT_LE(endX, end + 1e-6);
    EXPECT_GE(endX, end - 2);
}

class LongLineLayoutTest : public ::testing::Test {
protected:
    void SetWidth(int width) {
        m_width = width;
        layout.SetMetrics(kAverage, width);
    }
    int MaxScroll(std::u16string_view line) const { return layout.ScrollRange(line.size(), 0); }
    // The view x of the line's end at scroll position `scroll`.
    double EndX(std::u16string_view line, int scroll) const {
        return layout.ColumnX(layout.Place(0, line, scroll), line.size(), scroll);
    }

    FakeShaper shaper;
    LongLineLayout layout{shaper};
    int m_width = 0;
};

TEST_F(LongLineLayoutTest, AShortLineIsLaidOutWholeFromTheMargin) {
    SetWidth(430);
    const std::u16string line = u"abcdef:xyz";
    for (const int scroll : {0, 5, 40}) {
        const PlacedLine placed = layout.Place(0, line, scroll);
        EXPECT_EQ(placed.first, 0u);
        EXPECT_EQ(placed.count, line.size());
        EXPECT_EQ(placed.x, LongLineLayout::kMargin - scroll);
        EXPECT_EQ(layout.ColumnX(placed, 3, scroll), placed.x + 3 * kAverage);
    }
}

TEST_F(LongLineLayoutTest, TheScrollRangeHoldsTheLongestLineByEstimateOrAsSeen) {
    SetWidth(430);
    struct Case {
        std::size_t longest;
        double widestSeen;
        int range;
    };
    constexpr int kEdges = 2 * LongLineLayout::kMargin + LongLineLayout::kCaretWidth;
    const Case cases[] = {
        {0, 0, 0},
        {10, 0, 0},
        {100, 0, kEdges + 700 - 430},
        {100, 900.5, kEdges + 901 - 430},
        {100, 300, kEdges + 700 - 430},
    };
    for (const Case& c : cases)
        EXPECT_EQ(layout.ScrollRange(c.longest, c.widestSeen), c.range) << c.longest;
    // However long the line, the range stays well inside an int.
    EXPECT_GT(layout.ScrollRange(std::size_t(1) << 40, 0), 0);
    EXPECT_LT(layout.ScrollRange(std::size_t(1) << 40, 0), std::numeric_limits<int>::max() / 2);
}

TEST_F(LongLineLayoutTest, OverTheWholeRangeALongLineCoversTheViewMovesForwardAndEndsOnItsEnd) {
    for (const LongLine& line : LongLines()) {
        for (const int width : {430, 200}) {
            SCOPED_TRACE(std::string(line.name) + " in " + std::to_string(width) + " px");
            SetWidth(width);
            layout.ForgetLines();
            const std::u16string_view text = line.text;
            const int maxScroll = MaxScroll(text);
            std::size_t previousLeft = 0;
            constexpr int kSteps = 400;
            for (int step = 0; step <= kSteps; ++step) {
                const int scroll =
                    static_cast<int>(static_cast<long long>(maxScroll) * step / kSteps);
                const PlacedLine placed = layout.Place(0, text, scroll);
                const std::size_t last = placed.first + placed.count;
                ASSERT_LT(placed.count, text.size() / 2) << "step " << step;
                for (const std::size_t edge : {placed.first, last}) {
                    ASSERT_FALSE(edge > 0 && edge < text.size() && IsLowSurrogate(text[edge]) &&
                                 IsHighSurrogate(text[edge - 1]))
                        << "a window splits a pair at " << edge << ", step " << step;
                }
                if (placed.first > 0) {
                    ASSERT_LE(placed.x, 0) << "step " << step;
                }
                if (last < text.size()) {
                    ASSERT_GE(placed.x + placed.run->Width(), width) << "step " << step;
                }
                const std::size_t left = placed.first + placed.run->CharacterAt(-placed.x);
                ASSERT_GE(left, previousLeft) << "step " << step;
                previousLeft = left;
            }
            ExpectEndWhereAWholeLineEnds(EndX(text, maxScroll), width);
        }
    }
}

TEST_F(LongLineLayoutTest, TheCaretIsBroughtIntoViewAndTheViewMovesOnlyWhenItMust) {
    for (const LongLine& line : LongLines()) {
        SCOPED_TRACE(line.name);
        SetWidth(430);
        layout.ForgetLines();
        const std::u16string_view text = line.text;
        const int maxScroll = MaxScroll(text);
        for (const int from : {0, maxScroll / 3, maxScroll}) {
            for (const std::size_t column : {std::size_t(0), std::size_t(1), std::size_t(600),
                                             text.size() / 2, text.size() - 1, text.size()}) {
                const int scroll = layout.ScrollToShow(0, text, column, from, maxScroll);
                ASSERT_GE(scroll, 0);
                ASSERT_LE(scroll, maxScroll);
                const double x = layout.ColumnX(layout.Place(0, text, scroll), column, scroll);
                EXPECT_GE(x, 0) << "column " << column << " from " << from;
                EXPECT_LE(x, 430 - LongLineLayout::kCaretWidth)
                    << "column " << column << " from " << from;
                // Once in view, it stays where it is.
                EXPECT_EQ(layout.ScrollToShow(0, text, column, scroll, maxScroll), scroll);
            }
        }
    }
}

TEST_F(LongLineLayoutTest, ANewTextShownFromItsStartIsLaidOutOnceWithoutMeasuringItsEnd) {
    SetWidth(430);
    const std::u16string line = Repeated(u"alice hello ", 1000000);
    const PlacedLine placed = layout.Place(0, line, 0);
    EXPECT_EQ(shaper.calls, 1);
    EXPECT_EQ(placed.first, 0u);
    EXPECT_LT(shaper.longestRun, line.size() / 10);
}

TEST_F(LongLineLayoutTest, ALinesEndIsMeasuredOnceUntilTheWidthOrTheTextChanges) {
    const std::u16string wide = Repeated(u"W", 30000);
    const std::u16string narrow = Repeated(u"i", 30000);
    SetWidth(430);
    const int scroll = MaxScroll(wide);
    layout.Place(0, wide, scroll);
    const int measuring = shaper.calls;
    shaper.calls = 0;
    layout.Place(0, wide, scroll);
    EXPECT_LT(shaper.calls, measuring);

    // A narrower view: the end measured for the wider one would leave the end out of view.
    SetWidth(200);
    ExpectEndWhereAWholeLineEnds(EndX(wide, MaxScroll(wide)), 200);

    // Another text of the same length in the same line: the old end is forgotten with it.
    layout.ForgetLines();
    ExpectEndWhereAWholeLineEnds(EndX(narrow, MaxScroll(narrow)), 200);
}

}  // namespace
