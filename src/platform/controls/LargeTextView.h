#pragma once
// A read-only, multi-line, unwrapped text box that stays cheap however long its text is. The text
// is stored at once and read back unchanged (any code units, lone surrogates included); the
// screen is refreshed with the next frame, and only the visible lines, and of a very long line
// only a window of characters around the horizontal scroll position, are ever laid out. Lines
// break at CR LF, LF and CR, as in an edit box.
//
// The horizontal scroll range is counted in pixels from the font's average character width (a
// line laid out whole widens it to its real width once it has been shown). A long line is placed
// by that estimate, the character at the left edge following the scroll position, and drawn with
// real advances; over the last stretch before its estimated end the left-edge character drifts
// onto the one from which the rest of the line just fills the view, so the end of the range
// shows the end of the line, and the text never moves back while scrolling forward.

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QString>
#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class QTextLayout;
class LargeTextViewReport;

class LargeTextView final : public QAbstractScrollArea {
public:
    explicit LargeTextView(QWidget* parent = nullptr);
    ~LargeTextView() override;
    LargeTextView(const LargeTextView&) = delete;
    LargeTextView& operator=(const LargeTextView&) = delete;

    // Replaces the text, as setting an edit box's window text does: the caret goes to the start,
    // nothing is selected and the view scrolls to the top left. Costs a copy (into the storage of
    // the text before, when it is large enough) and one pass over the text for its line breaks;
    // the painting waits for the next frame, so a view whose text changes many times within a
    // frame is repainted once.
    void SetText(std::u16string_view text);
    void SetText(const QString& text);
    const std::u16string& Text() const { return m_text; }

    // Lines of the text: at least one; an empty last line follows a final line break.
    std::size_t LineCount() const { return m_lines.size(); }
    // The code units of line `index` without its line break.
    std::u16string_view Line(std::size_t index) const;
    // The line that holds code-unit offset `offset` (a line's break belongs to it).
    std::size_t LineOf(std::size_t offset) const;

    // The selection runs from the anchor to the caret, both code-unit offsets clamped to the text.
    void SetSelection(std::size_t anchor, std::size_t caret);
    void SelectAll();
    std::size_t Anchor() const { return m_anchor; }
    std::size_t Caret() const { return m_caret; }
    std::size_t SelectionStart() const { return std::min(m_anchor, m_caret); }
    std::size_t SelectionEnd() const { return std::max(m_anchor, m_caret); }
    std::u16string SelectedText() const;
    // Puts the selected code units on the clipboard; nothing happens if none are selected.
    void Copy() const;

    // Viewport geometry, for hit tests and the accessible text interface.
    // The offset nearest to `point` (viewport coordinates).
    std::size_t OffsetAt(QPoint point) const;
    // The box of the character at `offset` in viewport coordinates; empty if not on screen.
    QRect CharacterRect(std::size_t offset) const;
    // Scrolls the least (a quarter of the width past the edge) that brings `offset` into view.
    void ScrollToOffset(std::size_t offset);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    struct LineSpan {
        std::size_t start;
        std::size_t length;
    };
    // One line as it is drawn now: the laid-out window [first, first + count) of the line's code
    // units, whose position 0 goes at viewport x `x`.
    struct ShapedLine {
        std::unique_ptr<QTextLayout> layout;
        std::size_t first = 0;
        std::size_t count = 0;
        qreal x = 0;
    };
    enum class Move {
        NextChar,
        PreviousChar,
        NextWord,
        PreviousWord,
        StartOfLine,
        EndOfLine,
        StartOfText,
        EndOfText,
        NextLine,
        PreviousLine,
        NextPage,
        PreviousPage,
    };

    void BreakLines();
    void RepaintWithNextFrame();
    void HoldScrollBarRepaints(bool hold);
    void UpdateFontMetrics();
    void UpdateScrollBars();
    void WidenTo(qreal lineWidth);
    bool IsLaidOutWhole(std::size_t length) const;
    std::size_t WindowUnits() const;
    ShapedLine ShapeLine(std::size_t index) const;
    ShapedLine ShapeWindow(std::size_t index, std::size_t first, std::size_t count) const;
    qreal LeftEdgeColumn(std::size_t index, qreal scroll) const;
    qreal EndColumn(std::size_t index) const;
    std::size_t SnapToCodePoint(std::size_t index, std::size_t column) const;
    qreal TextAreaWidth() const;
    qreal CaretX(const ShapedLine& shaped, std::size_t line) const;
    std::size_t OffsetInLine(std::size_t index, qreal x) const;
    std::size_t NextPosition(std::size_t offset) const;
    std::size_t PreviousPosition(std::size_t offset) const;
    std::size_t NextWord(std::size_t offset) const;
    std::size_t PreviousWord(std::size_t offset) const;
    std::size_t VerticalMove(int lines);
    void ApplyMove(Move move, bool extend);
    void MoveCaret(std::size_t caret, bool extend);
    void SelectWordAt(std::size_t offset);
    void DragTo(QPoint point);
    void SelectionChanged();
    int FullyVisibleLines() const;

    std::u16string m_text;
    std::vector<LineSpan> m_lines;
    std::size_t m_longestLine = 0;
    std::size_t m_anchor = 0;
    std::size_t m_caret = 0;
    // Content x kept while moving up and down; negative when not kept.
    qreal m_desiredX = -1;
    // Widest real width of a line laid out whole since the text was set.
    qreal m_seenWidth = 0;
    // Per long line: the column from which the rest of the line just fills the view.
    mutable std::unordered_map<std::size_t, qreal> m_endColumns;
    qreal m_averageCharWidth = 1;
    int m_lineHeight = 1;
    bool m_dragging = false;
    QPoint m_dragPoint;
    QBasicTimer m_autoScroll;
    // Runs for one frame after a repaint asked for by SetText; a text set meanwhile is drawn
    // when it ends.
    QBasicTimer m_frame;
    bool m_repaintAfterFrame = false;
    // What assistive technology is told of changes; a child object of the view.
    LargeTextViewReport* m_report;
};
