#pragma once
// Where the lines of a text begin and end. Lines break at CR LF, LF and CR, as in an edit box; a
// text has at least one line, and an empty last line follows a final line break.

#include <cstddef>
#include <string_view>
#include <vector>

class LineIndex {
public:
    struct Line {
        std::size_t start;
        // Code units without the line break.
        std::size_t length;
        std::size_t End() const { return start + length; }
    };

    // The index of the empty text: one empty line.
    LineIndex() { Build({}); }

    // Indexes `text` in one pass, in the storage of the index before. The index keeps no
    // reference to the text.
    void Build(std::u16string_view text);

    // At least one.
    std::size_t Count() const { return m_lines.size(); }
    // Line `index`, which must be below Count().
    const Line& operator[](std::size_t index) const { return m_lines[index]; }
    // The length of the longest line.
    std::size_t Longest() const { return m_longest; }
    // The line that holds code-unit offset `offset`: a line's break belongs to it, and an offset
    // past the text to the last line.
    std::size_t LineOf(std::size_t offset) const;

private:
    std::vector<Line> m_lines;
    std::size_t m_longest = 0;
};

// The offset of the first CR or LF in `text` at or after `from`, or text.size() when there is
// none.
std::size_t FindLineBreak(std::u16string_view text, std::size_t from);
