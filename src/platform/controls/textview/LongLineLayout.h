#pragma once
// How the received-text view places its lines across. The horizontal scroll range is counted in
// pixels from the font's average character width (a line laid out whole widens it to its real
// width once it has been shown). Lines up to a few view widths are laid out whole. A longer line
// is placed by the estimate, the character at the left edge following the scroll position, and
// only a window of its characters around that edge is laid out, with real advances; over the
// last stretch before its estimated end the left-edge character drifts onto the one from which
// the rest of the line just fills the view, so the end of the range shows the end of the line
// where it shows the end of a line laid out whole, and the text never moves back while
// scrolling forward.
//
// Coordinates are the view's: x = 0 is its left edge; the text starts kMargin to the right of it
// at scroll position 0.

#include <cstddef>
#include <memory>
#include <string_view>
#include <unordered_map>

// Code units laid out on one line, left to right, as the view draws them.
class ShapedRun {
public:
    virtual ~ShapedRun() = default;
    // The width of the whole run.
    virtual double Width() const = 0;
    // The x of cursor position `position` (0 to the run's length) from the run's start.
    virtual double CursorX(std::size_t position) const = 0;
    // The cursor position nearest to `x`, 0 to the run's length.
    virtual std::size_t CursorAt(double x) const = 0;
    // The position of the character that `x` falls on.
    virtual std::size_t CharacterAt(double x) const = 0;
};

// Lays out runs in the view's font. The view implements it; tests give fonts of their own.
class TextShaper {
public:
    virtual ~TextShaper() = default;
    // `units` laid out unwrapped. The run may refer to `units`, which outlive it unchanged.
    virtual std::unique_ptr<ShapedRun> Shape(std::u16string_view units) const = 0;
};

// A line as it is drawn now: the laid-out window [first, first + count) of the line's code
// units, whose position 0 goes at view x `x`.
struct PlacedLine {
    std::unique_ptr<ShapedRun> run;
    std::size_t first = 0;
    std::size_t count = 0;
    double x = 0;
};

class LongLineLayout {
public:
    // Space between the view's edge and the text, as an edit box leaves it, and the caret's width.
    static constexpr int kMargin = 2;
    static constexpr int kCaretWidth = 1;

    // `shaper` must outlive the layout.
    explicit LongLineLayout(const TextShaper& shaper) : m_shaper(shaper) {}

    // The font's average character width (taken as at least 1) and the view's width. Forgets
    // what was measured of the lines.
    void SetMetrics(double averageCharWidth, int viewWidth);
    // Forgets what was measured of the lines, for a new text.
    void ForgetLines() { m_endColumns.clear(); }
    double AverageCharWidth() const { return m_averageCharWidth; }

    // A line of `length` code units is laid out whole and drawn at its real advances.
    bool IsLaidOutWhole(std::size_t length) const;
    // The largest horizontal scroll position, for lines of at most `longest` code units of
    // which the widest laid out whole so far is `widestSeen` pixels wide.
    int ScrollRange(std::size_t longest, double widestSeen) const;

    // Line `index`, whose code units are `line`, as drawn at horizontal scroll position
    // `scroll`. The index names the line for the measures kept of it.
    PlacedLine Place(std::size_t index, std::u16string_view line, double scroll) const;
    // The view x of cursor position `column` of a placed line: from its run inside the window,
    // by the estimate outside it.
    double ColumnX(const PlacedLine& placed, std::size_t column, double scroll) const;
    // The scroll position at which cursor position `column` of the line is in view, moving from
    // `scroll` the least (a quarter of the width past the edge), within 0 to `maxScroll`. A long
    // line's positions follow the scroll position only approximately, so this takes a few
    // rounds.
    int ScrollToShow(std::size_t index, std::u16string_view line, std::size_t column, int scroll,
                     int maxScroll) const;

private:
    std::size_t WindowUnits() const;
    // How far from the view's left edge a line's end stands at the end of the scroll range: a
    // margin and the caret short of the right edge, as for a line laid out whole.
    double EndWidth() const;
    PlacedLine Shape(std::u16string_view line, std::size_t first, std::size_t count) const;
    double LeftEdgeColumn(std::size_t index, std::u16string_view line, double scroll) const;
    double EndColumn(std::size_t index, std::u16string_view line) const;

    const TextShaper& m_shaper;
    double m_averageCharWidth = 1;
    int m_viewWidth = 0;
    // Per long line: the column at the view's left edge when the line's end stands EndWidth()
    // from it.
    mutable std::unordered_map<std::size_t, double> m_endColumns;
};
