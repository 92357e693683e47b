#include "platform/controls/textview/LongLineLayout.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/controls/textview/CodeUnits.h"

namespace {

// Lines up to this many code units (or up to a window) are laid out whole.
constexpr std::size_t kWholeLineUnits = 512;
// Characters laid out before the first visible one, so that joining and kerning see context.
constexpr std::size_t kWindowBefore = 8;
// A window starts on a multiple of this many code units, so that it stays put while the view
// scrolls through the block, and tab stops and shaping with it.
constexpr std::size_t kWindowAlign = 64;
// The most code units one line's window may hold however wide the view is.
constexpr std::size_t kMaxWindowUnits = 16384;
// How often a window that leaves the view's right part empty is widened before it is drawn.
constexpr int kWindowAttempts = 4;

}  // namespace

void LongLineLayout::SetMetrics(double averageCharWidth, int viewWidth) {
    m_averageCharWidth = std::max(1.0, averageCharWidth);
    m_viewWidth = viewWidth;
    m_endColumns.clear();
}

bool LongLineLayout::IsLaidOutWhole(std::size_t length) const {
    return length <= std::max(kWholeLineUnits, WindowUnits());
}

int LongLineLayout::ScrollRange(std::size_t longest, double widestSeen) const {
    const double textWidth =
        std::max(static_cast<double>(longest) * m_averageCharWidth, widestSeen);
    const double contentWidth = std::min<double>(2 * kMargin + kCaretWidth + std::ceil(textWidth),
                                                 std::numeric_limits<int>::max() / 2);
    return std::max(0, static_cast<int>(contentWidth) - m_viewWidth);
}

std::size_t LongLineLayout::WindowUnits() const {
    // Four view widths of average characters: enough for narrow letters to cover the view and
    // for a line's end to be pulled in from two view widths away.
    const double units = 4 * m_viewWidth / m_averageCharWidth + 64;
    return std::min(kMaxWindowUnits, static_cast<std::size_t>(units));
}

double LongLineLayout::EndWidth() const {
    return std::max(1, m_viewWidth - kMargin - kCaretWidth);
}

PlacedLine LongLineLayout::Shape(std::u16string_view line, std::size_t first,
                                 std::size_t count) const {
    PlacedLine placed;
    placed.run = m_shaper.Shape(line.substr(first, count));
    placed.first = first;
    placed.count = count;
    return placed;
}

PlacedLine LongLineLayout::Place(std::size_t index, std::u16string_view line, double scroll) const {
    const std::size_t length = line.size();
    if (IsLaidOutWhole(length)) {
        PlacedLine placed = Shape(line, 0, length);
        placed.x = kMargin - scroll;
        return placed;
    }
    // The view's left edge falls `fraction` of the way into character `column`; before the
    // line's start it lies -edge average characters to the left of it.
    const double edge = LeftEdgeColumn(index, line, scroll);
    const std::size_t column =
        edge <= 0 ? 0 : std::min(length, static_cast<std::size_t>(std::floor(edge)));
    const double fraction = edge - static_cast<double>(column);

    std::size_t after = WindowUnits();
    for (int attempt = 1;; ++attempt) {
        const std::size_t first =
            StartOfCodePoint(line, (column > kWindowBefore ? column - kWindowBefore : 0) /
                                       kWindowAlign * kWindowAlign);
        const std::size_t last = StartOfCodePoint(line, std::min(length, column + after));
        PlacedLine placed = Shape(line, first, last - first);
        const double columnX = placed.run->CursorX(column - first);
        double columnWidth = m_averageCharWidth;
        if (column < last) {
            const double nextX = placed.run->CursorX(column + 1 - first);
            if (nextX > columnX) columnWidth = nextX - columnX;
        }
        placed.x = (edge < 0 ? -edge * m_averageCharWidth : -fraction * columnWidth) - columnX;
        const bool shortRight = last < length && placed.x + placed.run->Width() < m_viewWidth;
        if (!shortRight || attempt == kWindowAttempts || after >= kMaxWindowUnits) return placed;
        after *= 4;
    }
}

double LongLineLayout::ColumnX(const PlacedLine& placed, std::size_t column, double scroll) const {
    if (column >= placed.first && column <= placed.first + placed.count)
        return placed.x + placed.run->CursorX(column - placed.first);
    return kMargin + static_cast<double>(column) * m_averageCharWidth - scroll;
}

int LongLineLayout::ScrollToShow(std::size_t index, std::u16string_view line, std::size_t column,
                                 int scroll, int maxScroll) const {
    const double width = m_viewWidth;
    for (int round = 0; round < kWindowAttempts; ++round) {
        const double x = ColumnX(Place(index, line, scroll), column, scroll);
        double shift = 0;
        if (x < 0) {
            shift = x - width / 4;
        } else if (x > width - kCaretWidth) {
            shift = x - width * 3 / 4;
        } else {
            break;
        }
        const int next = std::clamp(scroll + static_cast<int>(std::lround(shift)), 0, maxScroll);
        if (next == scroll) break;
        scroll = next;
    }
    return scroll;
}

double LongLineLayout::LeftEdgeColumn(std::size_t index, std::u16string_view line,
                                      double scroll) const {
    // By the estimate the edge is at column (scroll - margin) / average width, and the line's
    // end stands EndWidth() from the view's left edge at scroll position `endScroll` (where the
    // range ends when this line is the longest). Over the stretch before it, the edge drifts by
    // `drift` columns onto the column from which the real rest of the line is that wide; the
    // stretch is long enough that the edge never moves back.
    const double estimate = (scroll - kMargin) / m_averageCharWidth;
    // The stretch never starts before the line does, so at the start the line's end is not
    // needed; that is where every new text is first shown.
    if (scroll <= 0) return estimate;
    const double endScroll =
        kMargin + static_cast<double>(line.size()) * m_averageCharWidth - EndWidth();
    const double drift = EndColumn(index, line) - (endScroll - kMargin) / m_averageCharWidth;
    const double stretch = std::max<double>(m_viewWidth, 2 * std::abs(drift) * m_averageCharWidth);
    const double start = std::max<double>(0, endScroll - stretch);
    if (scroll <= start) return estimate;
    return estimate + drift * std::min<double>(1, (scroll - start) / (endScroll - start));
}

double LongLineLayout::EndColumn(std::size_t index, std::u16string_view line) const {
    const auto known = m_endColumns.find(index);
    if (known != m_endColumns.end()) return known->second;
    const std::size_t length = line.size();
    const double endWidth = EndWidth();
    double column = 0;
    for (std::size_t units = WindowUnits();; units *= 4) {
        const std::size_t first = StartOfCodePoint(line, length > units ? length - units : 0);
        const std::unique_ptr<ShapedRun> tail = m_shaper.Shape(line.substr(first));
        const double target = tail->Width() - endWidth;
        if (target < 0 && first > 0 && units < kMaxWindowUnits) continue;
        if (target > 0) {
            const std::size_t at = tail->CharacterAt(target);
            const double atX = tail->CursorX(at);
            const double nextX = tail->CursorX(at + 1);
            const double into =
                nextX > atX ? std::clamp((target - atX) / (nextX - atX), 0.0, 1.0) : 0;
            column = static_cast<double>(first + at) + into;
        } else {
            column = static_cast<double>(first);
        }
        break;
    }
    m_endColumns.emplace(index, column);
    return column;
}
