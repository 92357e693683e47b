#pragma once
// Where the caret of a read-only text box goes, in code-unit offsets of `text`, whose lines
// `lines` indexes. A surrogate pair and a line break (CR LF included) are one step; a lone
// surrogate is a step of its own. A word is a run of characters that are not space.

#include <cstddef>
#include <string_view>

#include "platform/controls/textview/LineIndex.h"

// One step on from `offset`; the end of the text stays where it is.
std::size_t NextPosition(std::u16string_view text, const LineIndex& lines, std::size_t offset);
// One step back from `offset` (clamped to the text); the start stays where it is.
std::size_t PreviousPosition(std::u16string_view text, const LineIndex& lines, std::size_t offset);
// The start of the next word: past the rest of this word and the space after it.
std::size_t NextWordStart(std::u16string_view text, std::size_t offset);
// The start of this word or, at its start, of the word before.
std::size_t PreviousWordStart(std::u16string_view text, std::size_t offset);

struct TextRange {
    std::size_t start;
    std::size_t end;
};
// What a double click at `offset` selects: the run of space, or of what is not space, that
// holds the character there (at the end of a line, the one before it), never past the line.
// Empty, at the line's start, for an empty line.
TextRange WordAt(std::u16string_view text, const LineIndex& lines, std::size_t offset);
