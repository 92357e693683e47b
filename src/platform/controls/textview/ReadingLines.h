#pragma once
// The lines a screen reader is given of the view's text. A line of the view can be 100000 code
// units long, and a screen reader speaks the whole line at the caret whenever the box gets the
// focus: hours of speech. So a line longer than kMostReadingUnits is given as pieces of at most
// that many units, each ending after a space where one is near its end and never between the
// halves of a surrogate pair, the last with the line's break. A shorter line is given whole,
// with its break, as the view shows it. Standard library only.

#include <cstddef>
#include <string_view>

#include "platform/controls/textview/CaretMoves.h"
#include "platform/controls/textview/LineIndex.h"

// A piece says what the line holds and lets the listener go on: about one view's width of text,
// a few seconds of speech even in Han characters.
inline constexpr std::size_t kMostReadingUnits = 100;

// The reading line that holds `offset` (the end of the text belongs to the last one): its start
// and its end, after its line break if it has one.
TextRange ReadingLineAt(std::u16string_view text, const LineIndex& lines, std::size_t offset);

// Where the caret goes from `offset` by one reading line within its line of the view: to the
// same distance from the start of the next (`forward`) or the one before, kept inside it;
// `offset` itself when there is none in that direction (the whole line is one reading line, or
// `offset` is in its last or first).
std::size_t ReadingLineStep(std::u16string_view text, const LineIndex& lines, std::size_t offset,
                            bool forward);
