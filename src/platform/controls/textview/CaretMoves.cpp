/*
 * Works out caret steps, word starts and double-click ranges from the text and its line index
 * alone, with no state kept. The steps and WordAt rely on a line's End() lying before its break;
 * the two word moves ignore lines and look only for space.
 */
#include "platform/controls/textview/CaretMoves.h"

#include <algorithm>

#include "platform/controls/textview/CodeUnits.h"

std::size_t NextPosition(std::u16string_view text, const LineIndex& lines, std::size_t offset) {
    if (offset >= text.size()) return text.size();
    const std::size_t index = lines.LineOf(offset);
    // At the end of a line or inside its break the step leads to the next line's start, so CR LF
    // is crossed at once: in "ab\r\ncd", 2 goes to 4.
    if (offset >= lines[index].End())
        return index + 1 < lines.Count() ? lines[index + 1].start : text.size();
    if (IsHighSurrogate(text[offset]) && offset + 1 < text.size() &&
        IsLowSurrogate(text[offset + 1]))
        return offset + 2;
    return offset + 1;
}

std::size_t PreviousPosition(std::u16string_view text, const LineIndex& lines, std::size_t offset) {
    offset = std::min(offset, text.size());
    if (offset == 0) return 0;
    const std::size_t index = lines.LineOf(offset);
    const LineIndex::Line& line = lines[index];
    if (offset > line.End()) return line.End();
    // Offset 0 has been dealt with, so a line starting here is not the first and index - 1 exists.
    // In "ab\r\ncd", 4 goes back to 2.
    if (offset == line.start) return lines[index - 1].End();
    if (IsLowSurrogate(text[offset - 1]) && offset - 1 > line.start &&
        IsHighSurrogate(text[offset - 2]))
        return offset - 2;
    return offset - 1;
}

std::size_t NextWordStart(std::u16string_view text, std::size_t offset) {
    const std::size_t size = text.size();
    while (offset < size && !IsSpace(text[offset])) ++offset;
    while (offset < size && IsSpace(text[offset])) ++offset;
    // In "ab  cd", 0 leads to 4; with no further word the result is the text's size.
    return offset;
}

std::size_t PreviousWordStart(std::u16string_view text, std::size_t offset) {
    offset = std::min(offset, text.size());
    while (offset > 0 && IsSpace(text[offset - 1])) --offset;
    while (offset > 0 && !IsSpace(text[offset - 1])) --offset;
    return offset;
}

TextRange WordAt(std::u16string_view text, const LineIndex& lines, std::size_t offset) {
    const LineIndex::Line& line = lines[lines.LineOf(offset)];
    offset = std::min(offset, line.End());
    // At the end of a line the last character before it is taken. Only an empty line is still at
    // its end afterwards, and gets the empty range.
    if (offset == line.End() && offset > line.start) --offset;
    if (offset == line.End()) return {offset, offset};
    // The character's own kind decides the run: in "ab  cd", offset 3 is space and gives 2 to 4.
    const bool space = IsSpace(text[offset]);
    std::size_t start = offset;
    std::size_t end = offset;
    while (start > line.start && IsSpace(text[start - 1]) == space) --start;
    while (end < line.End() && IsSpace(text[end]) == space) ++end;
    return {start, end};
}
