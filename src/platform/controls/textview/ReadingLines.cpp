#include "platform/controls/textview/ReadingLines.h"

#include <algorithm>

#include "platform/controls/textview/CodeUnits.h"

namespace {

// A piece may end this much short of its most units, to end after a space.
constexpr std::size_t kSpaceSearchUnits = kMostReadingUnits / 4;

// Where the piece of `line` that starts at `start` ends (before the line's break).
std::size_t PieceEnd(std::u16string_view text, const LineIndex::Line& line, std::size_t start) {
    const std::size_t most = start + kMostReadingUnits;
    if (most >= line.End()) return line.End();
    for (std::size_t at = most; at > most - kSpaceSearchUnits; --at)
        if (IsSpace(text[at - 1])) return at;
    return StartOfCodePoint(text, most);
}

}  // namespace

TextRange ReadingLineAt(std::u16string_view text, const LineIndex& lines, std::size_t offset) {
    offset = std::min(offset, text.size());
    const std::size_t index = lines.LineOf(offset);
    const LineIndex::Line& line = lines[index];
    const std::size_t next = index + 1 < lines.Count() ? lines[index + 1].start : text.size();
    // The pieces are found from the line's start: a thousand short steps for the longest line.
    std::size_t start = line.start;
    std::size_t end = PieceEnd(text, line, start);
    while (end < line.End() && end <= offset) {
        start = end;
        end = PieceEnd(text, line, start);
    }
    return {start, end < line.End() ? end : next};
}

std::size_t ReadingLineStep(std::u16string_view text, const LineIndex& lines, std::size_t offset,
                            bool forward) {
    offset = std::min(offset, text.size());
    const LineIndex::Line& line = lines[lines.LineOf(offset)];
    const TextRange here = ReadingLineAt(text, lines, offset);
    const std::size_t column = std::min(offset, line.End()) - here.start;
    if (forward) {
        if (here.end >= line.End()) return offset;
        const TextRange next = ReadingLineAt(text, lines, here.end);
        // A reading line's end is the next one's start: the caret stays before it, but for the
        // line's end.
        const std::size_t last = next.end < line.End() ? next.end - 1 : line.End();
        return StartOfCodePoint(text, std::min(next.start + column, last));
    }
    if (here.start == line.start) return offset;
    const TextRange previous = ReadingLineAt(text, lines, here.start - 1);
    return StartOfCodePoint(text, std::min(previous.start + column, here.start - 1));
}
