#pragma once
// A read-only, multi-line, unwrapped text box that stays cheap however long its text is. The text
// is stored at once and read back unchanged (any code units, lone surrogates included); the
// screen is refreshed with the next frame, and only the visible lines, and of a very long line
// only a window of characters around the horizontal scroll position, are ever laid out. Lines
// break at CR LF, LF and CR, as in an edit box.
//
// The Qt-free parts are in textview/: the line index, the caret's moves over the text, and the
// horizontal arithmetic (scroll range, and which window of a long line is laid out where).
// LargeTextView.cpp keeps, shapes and paints the text; LargeTextViewInput.cpp takes the keys,
// the mouse, the context menu and the focus.

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QString>
#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "platform/controls/PacedAction.h"
#include "platform/controls/textview/LineIndex.h"
#include "platform/controls/textview/LongLineLayout.h"
#include "platform/controls/textview/ReadingLines.h"

class QTextLayout;
class LargeTextViewReport;

class LargeTextView final : public QAbstractScrollArea, private TextShaper {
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
    std::size_t LineCount() const { return m_lines.Count(); }
    // The code units of line `index` without its line break.
    std::u16string_view Line(std::size_t index) const;
    // The line that holds code-unit offset `offset` (a line's break belongs to it).
    std::size_t LineOf(std::size_t offset) const { return m_lines.LineOf(offset); }
    // The line a screen reader is given at `offset`: the line, or of a long one a piece
    // (textview/ReadingLines.h).
    TextRange ReadingLine(std::size_t offset) const {
        return ReadingLineAt(m_text, m_lines, offset);
    }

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

    // Scroll bars held back by SetText repaint with the text.
    void ReleaseScrollBarRepaints();
    void UpdateMetrics();
    void UpdateScrollBars(bool hold = false);
    void WidenTo(qreal lineWidth);
    std::unique_ptr<ShapedRun> Shape(std::u16string_view units) const override;
    PlacedLine ShapeLine(std::size_t index) const;
    qreal CaretX(const PlacedLine& placed, std::size_t line) const;
    std::size_t OffsetInLine(std::size_t index, qreal x) const;
    std::size_t VerticalMove(int lines);
    void ApplyMove(Move move, bool extend);
    void MoveCaret(std::size_t caret, bool extend);
    void SelectWordAt(std::size_t offset);
    void DragTo(QPoint point);
    void SelectionChanged();
    int FullyVisibleLines() const;

    std::u16string m_text;
    LineIndex m_lines;
    LongLineLayout m_layout{*this};
    std::size_t m_anchor = 0;
    std::size_t m_caret = 0;
    // Content x kept while moving up and down; negative when not kept.
    qreal m_desiredX = -1;
    // Widest real width of a line laid out whole since the text was set.
    qreal m_seenWidth = 0;
    int m_lineHeight = 1;
    bool m_dragging = false;
    QPoint m_dragPoint;
    QBasicTimer m_autoScroll;
    // A repaint asked for by SetText, at most once a frame: a text set within the frame after a
    // repaint is drawn when that frame ends.
    PacedAction m_repaint;
    // What assistive technology is told of changes; a child object of the view.
    LargeTextViewReport* m_report;
};
