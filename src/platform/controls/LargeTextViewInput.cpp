// How the user moves the caret and selects in a LargeTextView: keys, the mouse, the context menu
// and the focus.

#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <algorithm>

#include "platform/base/PlatformText.h"
#include "platform/base/ResourceModule.h"
#include "platform/controls/LargeTextView.h"
#include "platform/controls/textview/CaretMoves.h"
#include "platform/controls/textview/ReadingLines.h"
#include "platform/windows/QtText.h"

namespace {

// Interval of the timer that runs while a drag is held outside the viewport, about 20 ticks a
// second.
constexpr int kAutoScrollMs = 50;

}  // namespace

bool LargeTextView::event(QEvent* event) {
    // Keys the box acts on stay with it rather than triggering the window's shortcuts.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Accepting the override makes Qt send the combination on as an ordinary key press, which
        // keyPressEvent then handles. A key binding added there that a window shortcut might also
        // use needs its entry here, or the shortcut takes the key first.
        for (QKeySequence::StandardKey standard :
             {QKeySequence::Copy, QKeySequence::SelectAll, QKeySequence::MoveToStartOfLine,
              QKeySequence::MoveToEndOfLine, QKeySequence::MoveToStartOfDocument,
              QKeySequence::MoveToEndOfDocument, QKeySequence::SelectStartOfLine,
              QKeySequence::SelectEndOfLine, QKeySequence::SelectStartOfDocument,
              QKeySequence::SelectEndOfDocument, QKeySequence::MoveToNextWord,
              QKeySequence::MoveToPreviousWord, QKeySequence::SelectNextWord,
              QKeySequence::SelectPreviousWord}) {
            if (key->matches(standard)) {
                key->accept();
                return true;
            }
        }
    }
    return QAbstractScrollArea::event(event);
}

void LargeTextView::keyPressEvent(QKeyEvent* event) {
    struct KeyBinding {
        QKeySequence::StandardKey key;
        Move move;
        bool extend;
    };
    // Each move is listed twice, once moving the caret alone and once extending the selection. The
    // first match wins, so Shift+Right, where the platform maps it to SelectNextChar, becomes
    // ApplyMove(NextChar, true).
    static constexpr KeyBinding kBindings[] = {
        {QKeySequence::MoveToNextChar, Move::NextChar, false},
        {QKeySequence::SelectNextChar, Move::NextChar, true},
        {QKeySequence::MoveToPreviousChar, Move::PreviousChar, false},
        {QKeySequence::SelectPreviousChar, Move::PreviousChar, true},
        {QKeySequence::MoveToNextWord, Move::NextWord, false},
        {QKeySequence::SelectNextWord, Move::NextWord, true},
        {QKeySequence::MoveToPreviousWord, Move::PreviousWord, false},
        {QKeySequence::SelectPreviousWord, Move::PreviousWord, true},
        {QKeySequence::MoveToStartOfLine, Move::StartOfLine, false},
        {QKeySequence::SelectStartOfLine, Move::StartOfLine, true},
        {QKeySequence::MoveToEndOfLine, Move::EndOfLine, false},
        {QKeySequence::SelectEndOfLine, Move::EndOfLine, true},
        {QKeySequence::MoveToStartOfDocument, Move::StartOfText, false},
        {QKeySequence::SelectStartOfDocument, Move::StartOfText, true},
        {QKeySequence::MoveToEndOfDocument, Move::EndOfText, false},
        {QKeySequence::SelectEndOfDocument, Move::EndOfText, true},
        {QKeySequence::MoveToNextLine, Move::NextLine, false},
        {QKeySequence::SelectNextLine, Move::NextLine, true},
        {QKeySequence::MoveToPreviousLine, Move::PreviousLine, false},
        {QKeySequence::SelectPreviousLine, Move::PreviousLine, true},
        {QKeySequence::MoveToNextPage, Move::NextPage, false},
        {QKeySequence::SelectNextPage, Move::NextPage, true},
        {QKeySequence::MoveToPreviousPage, Move::PreviousPage, false},
        {QKeySequence::SelectPreviousPage, Move::PreviousPage, true},
    };
    if (event->matches(QKeySequence::SelectAll)) {
        SelectAll();
        return;
    }
    if (event->matches(QKeySequence::Copy)) {
        Copy();
        return;
    }
    for (const KeyBinding& binding : kBindings) {
        if (event->matches(binding.key)) {
            ApplyMove(binding.move, binding.extend);
            return;
        }
    }
    // Enter, Escape, Tab and the rest belong to the dialog.
    event->ignore();
}

void LargeTextView::mousePressEvent(QMouseEvent* event) {
    // Other buttons are taken too, so that a click in the box never reaches the dialog's own
    // handling of clicks on its free area.
    if (event->button() != Qt::LeftButton) return;
    m_desiredX = -1;
    m_dragging = true;
    m_dragPoint = event->position().toPoint();
    // Without Shift the click sets the anchor that a following drag extends from; with Shift the
    // old anchor stays and the selection grows or shrinks to the click.
    MoveCaret(OffsetAt(m_dragPoint), event->modifiers().testFlag(Qt::ShiftModifier));
}

void LargeTextView::mouseMoveEvent(QMouseEvent* event) {
    if (!m_dragging) return;
    m_dragPoint = event->position().toPoint();
    DragTo(m_dragPoint);
    // A pointer resting outside the viewport sends no more move events, so the timer takes over
    // until it returns. An active timer is not started again, since each small movement would put
    // off its next tick.
    if (viewport()->rect().contains(m_dragPoint)) {
        m_autoScroll.stop();
    } else if (!m_autoScroll.isActive()) {
        m_autoScroll.start(kAutoScrollMs, this);
    }
}

void LargeTextView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    m_dragging = false;
    m_autoScroll.stop();
}

void LargeTextView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // With dragging off, moving the mouse before the button is released leaves the word selected.
    m_dragging = false;
    SelectWordAt(OffsetAt(event->position().toPoint()));
}

void LargeTextView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    QAction* copy = menu.addAction(ToQString(LoadText(PlatformTextId::Copy)));
    copy->setEnabled(m_anchor != m_caret);
    menu.addSeparator();
    QAction* selectAll = menu.addAction(ToQString(LoadText(PlatformTextId::SelectAll)));
    selectAll->setEnabled(!m_text.empty());
    // exec() blocks until the menu closes and returns null when nothing was chosen, which matches
    // neither action.
    const QAction* chosen = menu.exec(event->globalPos());
    if (chosen == copy) {
        Copy();
    } else if (chosen == selectAll) {
        SelectAll();
    }
}

void LargeTextView::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    // Tabbing into an edit box of a dialog selects its whole text.
    if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason)
        SelectAll();
    viewport()->update();
}

void LargeTextView::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    // The button's release may never arrive once the focus has gone elsewhere, so the drag and its
    // timer end here too.
    m_dragging = false;
    m_autoScroll.stop();
    viewport()->update();
}

// Finds the offset `lines` down, or up if negative, without moving the caret. The x aimed at is
// kept in content coordinates: a caret at viewport x 120 with the view scrolled by 300 keeps 420.
// If the scroll position has since become 0, the target line is searched at 420, so passing a
// short line doesn't lose the column.
std::size_t LargeTextView::VerticalMove(int lines) {
    const std::size_t index = LineOf(m_caret);
    const int scroll = horizontalScrollBar()->value();
    if (m_desiredX < 0) m_desiredX = CaretX(ShapeLine(index), index) + scroll;
    const long long target = std::clamp<long long>(static_cast<long long>(index) + lines, 0,
                                                   static_cast<long long>(m_lines.Count()) - 1);
    return OffsetInLine(static_cast<std::size_t>(target), m_desiredX - scroll);
}

void LargeTextView::ApplyMove(Move move, bool extend) {
    // A plain step left or right out of a selection only drops it, landing on its edge. With 3 to
    // 8 selected, NextChar goes to 8 and PreviousChar to 3, wherever the caret was. The other
    // moves start from the caret.
    const bool collapse = !extend && m_anchor != m_caret;
    const LineIndex::Line& line = m_lines[LineOf(m_caret)];
    // The kept x is taken out and cleared, so a horizontal move forgets it; just the vertical
    // branch puts it back.
    const qreal desiredX = m_desiredX;
    m_desiredX = -1;
    std::size_t caret = m_caret;
    switch (move) {
        case Move::NextChar:
            caret = collapse ? SelectionEnd() : NextPosition(m_text, m_lines, m_caret);
            break;
        case Move::PreviousChar:
            caret = collapse ? SelectionStart() : PreviousPosition(m_text, m_lines, m_caret);
            break;
        case Move::NextWord:
            caret = NextWordStart(m_text, m_caret);
            break;
        case Move::PreviousWord:
            caret = PreviousWordStart(m_text, m_caret);
            break;
        case Move::StartOfLine:
            caret = line.start;
            break;
        case Move::EndOfLine:
            caret = line.End();
            break;
        case Move::StartOfText:
            caret = 0;
            break;
        case Move::EndOfText:
            caret = m_text.size();
            break;
        case Move::NextLine:
        case Move::PreviousLine:
        case Move::NextPage:
        case Move::PreviousPage: {
            const bool page = move == Move::NextPage || move == Move::PreviousPage;
            const bool down = move == Move::NextLine || move == Move::NextPage;
            // A line longer than a screen reader's line is gone through a reading line at a time,
            // so that the line keys read on through it.
            if (const std::size_t within = ReadingLineStep(m_text, m_lines, m_caret, down);
                !page && within != m_caret) {
                // ReadingLineStep returning the caret unchanged means there is no step to take
                // within this line. A step that was taken leaves the kept x cleared, so the next
                // vertical move measures it anew.
                MoveCaret(within, extend);
                return;
            }
            const int step = page ? FullyVisibleLines() : 1;
            // The view scrolls by as many lines as the caret moves, which keeps the caret at about
            // the same height on screen. Near the ends the scroll bar stops at its limit while the
            // caret still goes on to the first or last line.
            if (page) {
                QScrollBar* vertical = verticalScrollBar();
                vertical->setValue(vertical->value() + (down ? step : -step));
            }
            m_desiredX = desiredX;
            caret = VerticalMove(down ? step : -step);
            // MoveCaret clears the kept x, so it is saved across the call; without that, each line
            // down would aim from wherever the last one ended.
            const qreal keptX = m_desiredX;
            MoveCaret(caret, extend);
            m_desiredX = keptX;
            return;
        }
    }
    MoveCaret(caret, extend);
}

// Key moves, clicks and drags end here. The caret is clamped before the anchor copies it, so both
// stay within the text, and the change is announced last, when the caret, anchor and scroll
// position are final.
void LargeTextView::MoveCaret(std::size_t caret, bool extend) {
    m_caret = std::min(caret, m_text.size());
    if (!extend) m_anchor = m_caret;
    m_desiredX = -1;
    ScrollToOffset(m_caret);
    viewport()->update();
    SelectionChanged();
}

void LargeTextView::SelectWordAt(std::size_t offset) {
    const TextRange word = WordAt(m_text, m_lines, offset);
    // Where there is no word, the caret is just placed and nothing is selected.
    if (word.start == word.end) {
        SetSelection(word.start, word.end);
        return;
    }
    // The anchor is set first because MoveCaret, when extending, leaves it alone. A word from 4 to
    // 9 ends with the caret at 9, so extending by a character goes on from its end.
    m_anchor = word.start;
    MoveCaret(word.end, true);
}

// The anchor stays where the press put it, so a drag may cross it: pressed at 6 and dragged to 2,
// the selection is 2 to 6.
void LargeTextView::DragTo(QPoint point) {
    MoveCaret(OffsetAt(point), true);
}
