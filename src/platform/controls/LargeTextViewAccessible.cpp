/*
 * Translates between Qt's text accessibility calls, which use int offsets and screen coordinates,
 * and the view, which uses unsigned code-unit offsets and viewport coordinates. The object holds
 * no state of its own, so an answer reflects the view's text, selection and caret at the moment of
 * the call. Incoming offsets are raised to zero or decoded from special values before the view
 * sees them, and results are cast back to int. Line queries go through the view's reading lines
 * and share one helper that fills in the offsets and cuts out the text.
 */
#include "platform/controls/LargeTextViewAccessible.h"

#include <QAccessibleWidget>
#include <algorithm>

#include "platform/base/PlatformText.h"
#include "platform/controls/LargeTextView.h"
#include "platform/windows/AccessibleFactory.h"
#include "platform/windows/QtText.h"

namespace {

class LargeTextViewAccessible final : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit LargeTextViewAccessible(LargeTextView* view);

    void* interface_cast(QAccessible::InterfaceType type) override;
    QAccessible::State state() const override;
    QString text(QAccessible::Text type) const override;

    void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                             int* startOffset, int* endOffset) const override;
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                            int* startOffset, int* endOffset) const override;
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                         int* endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int* startOffset, int* endOffset) const override;

private:
    LargeTextView* View() const;
    // The offset a screen reader means: -2 the caret, -1 the end of the text.
    std::size_t Meant(int offset) const;
    QString Range(TextRange range, int* startOffset, int* endOffset) const;
};

// Negative offsets are raised to 0 before the cast, as -1 would otherwise turn into the largest
// std::size_t. The upper end is left alone, so callers clamp to the text size where they need it.
std::size_t ToOffset(int offset) {
    return static_cast<std::size_t>(std::max(0, offset));
}

}  // namespace

// The role is editable text although the user can't type here; state() adds the read-only flag
// that tells the two apart.
LargeTextViewAccessible::LargeTextViewAccessible(LargeTextView* view)
    : QAccessibleWidget(view, QAccessible::EditableText) {}

// The text interface is a second base class with its own address inside the object. The
// static_cast adjusts the pointer before it becomes void*; returning plain `this` would give the
// caller the wrong base.
void* LargeTextViewAccessible::interface_cast(QAccessible::InterfaceType type) {
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QAccessible::State LargeTextViewAccessible::state() const {
    QAccessible::State state = QAccessibleWidget::state();
    state.readOnly = true;
    state.multiLine = true;
    state.selectableText = true;
    return state;
}

QString LargeTextViewAccessible::text(QAccessible::Text type) const {
    if (type == QAccessible::Value) return text(0, characterCount());
    if (type == QAccessible::Description) {
        // A screen reader gives a long line in pieces; this says how long the whole is.
        const std::size_t caretLine = View()->LineOf(View()->Caret());
        const std::size_t length = View()->Line(caretLine).size();
        // A line of exactly kMostReadingUnits is not announced. It falls through to the widget's
        // own description, as shorter lines do.
        if (length > kMostReadingUnits)
            return ToQString(LoadText(PlatformTextId::LongLine)).arg(length);
    }
    return QAccessibleWidget::text(type);
}

// There is at most one selection, index 0; other indexes and an empty selection give 0, 0. The
// offsets come back in text order, so which end holds the caret shows only in cursorPosition().
void LargeTextViewAccessible::selection(int selectionIndex, int* startOffset,
                                        int* endOffset) const {
    *startOffset = 0;
    *endOffset = 0;
    if (selectionIndex != 0 || selectionCount() == 0) return;
    *startOffset = static_cast<int>(View()->SelectionStart());
    *endOffset = static_cast<int>(View()->SelectionEnd());
}

int LargeTextViewAccessible::selectionCount() const {
    return View()->SelectionStart() < View()->SelectionEnd() ? 1 : 0;
}

// The view has room for one selection, so adding one replaces the current one.
void LargeTextViewAccessible::addSelection(int startOffset, int endOffset) {
    setSelection(0, startOffset, endOffset);
}

// Collapses the selection onto the caret, which stays where it is.
void LargeTextViewAccessible::removeSelection(int selectionIndex) {
    if (selectionIndex == 0) View()->SetSelection(View()->Caret(), View()->Caret());
}

// The start becomes the anchor and the end the caret, so passing 8, 3 selects 3 to 8 with the
// caret at 3.
void LargeTextViewAccessible::setSelection(int selectionIndex, int startOffset, int endOffset) {
    if (selectionIndex == 0) View()->SetSelection(ToOffset(startOffset), ToOffset(endOffset));
}

int LargeTextViewAccessible::cursorPosition() const {
    return static_cast<int>(View()->Caret());
}

void LargeTextViewAccessible::setCursorPosition(int position) {
    View()->SetSelection(ToOffset(position), ToOffset(position));
}

QString LargeTextViewAccessible::text(int startOffset, int endOffset) const {
    const std::u16string& all = View()->Text();
    // The start is clamped first because std::clamp needs its lower bound not to exceed the upper
    // one. In a text of 10 units, 4 to 99 gives units 4 to 10, and the reversed 8 to 3 gives an
    // empty string at 8. The QString copies its units, so it outlives a later SetText.
    const std::size_t start = std::min(ToOffset(startOffset), all.size());
    const std::size_t end = std::clamp(ToOffset(endOffset), start, all.size());
    return QString(reinterpret_cast<const QChar*>(all.data() + start),
                   static_cast<qsizetype>(end - start));
}

// Lines are the view's reading lines, so that a screen reader never takes a line of thousands of
// characters for one line to speak; characters, words and sentences are the toolkit's.
QString LargeTextViewAccessible::textBeforeOffset(int offset,
                                                  QAccessible::TextBoundaryType boundaryType,
                                                  int* startOffset, int* endOffset) const {
    if (boundaryType != QAccessible::LineBoundary)
        return QAccessibleTextInterface::textBeforeOffset(offset, boundaryType, startOffset,
                                                          endOffset);
    const TextRange at = View()->ReadingLine(Meant(offset));
    // The first reading line has nothing before it, and subtracting 1 from 0 would wrap. Otherwise
    // the unit just before this line's start lies in the previous one: in "ab\ncd", offset 4 is in
    // the line starting at 3, and offset 2 is the break that belongs to "ab".
    if (at.start == 0) return Range({0, 0}, startOffset, endOffset);
    return Range(View()->ReadingLine(at.start - 1), startOffset, endOffset);
}

QString LargeTextViewAccessible::textAfterOffset(int offset,
                                                 QAccessible::TextBoundaryType boundaryType,
                                                 int* startOffset, int* endOffset) const {
    if (boundaryType != QAccessible::LineBoundary)
        return QAccessibleTextInterface::textAfterOffset(offset, boundaryType, startOffset,
                                                         endOffset);
    const TextRange at = View()->ReadingLine(Meant(offset));
    const std::size_t size = View()->Text().size();
    // At the last reading line the answer is an empty range at the end of the text; otherwise the
    // end of this line serves as an offset in the next.
    if (at.end >= size) return Range({size, size}, startOffset, endOffset);
    return Range(View()->ReadingLine(at.end), startOffset, endOffset);
}

QString LargeTextViewAccessible::textAtOffset(int offset,
                                              QAccessible::TextBoundaryType boundaryType,
                                              int* startOffset, int* endOffset) const {
    if (boundaryType != QAccessible::LineBoundary)
        return QAccessibleTextInterface::textAtOffset(offset, boundaryType, startOffset, endOffset);
    return Range(View()->ReadingLine(Meant(offset)), startOffset, endOffset);
}

// Counts UTF-16 code units, the unit of the offsets exchanged here, so an emoji outside the basic
// plane counts as 2.
int LargeTextViewAccessible::characterCount() const {
    return static_cast<int>(View()->Text().size());
}

QRect LargeTextViewAccessible::characterRect(int offset) const {
    const QRect local = View()->CharacterRect(ToOffset(offset));
    // A character off screen keeps its empty box, without a screen position that would suggest it
    // can be found there.
    if (local.isNull()) return local;
    return local.translated(View()->viewport()->mapToGlobal(QPoint(0, 0)));
}

int LargeTextViewAccessible::offsetAtPoint(const QPoint& point) const {
    const QPoint local = View()->viewport()->mapFromGlobal(point);
    // OffsetAt gives the nearest offset even for a distant point, so points outside the viewport
    // are turned away first with -1.
    if (!View()->viewport()->rect().contains(local)) return -1;
    return static_cast<int>(View()->OffsetAt(local));
}

void LargeTextViewAccessible::scrollToSubstring(int startIndex, int endIndex) {
    // The end is scrolled to first and the start last, so that the start is what stays in view
    // when the range doesn't fit.
    View()->ScrollToOffset(ToOffset(endIndex));
    View()->ScrollToOffset(ToOffset(startIndex));
}

QString LargeTextViewAccessible::attributes(int, int* startOffset, int* endOffset) const {
    // One run without attributes covers the whole text.
    *startOffset = 0;
    *endOffset = characterCount();
    return QString();
}

LargeTextView* LargeTextViewAccessible::View() const {
    // The cast holds because the constructor takes nothing but a LargeTextView.
    return static_cast<LargeTextView*>(widget());
}

std::size_t LargeTextViewAccessible::Meant(int offset) const {
    // The special values are tested before ToOffset, which would turn both into 0.
    if (offset == -2) return View()->Caret();
    if (offset == -1) return View()->Text().size();
    return ToOffset(offset);
}

// Both pointers are written and then read back, so neither may be null.
QString LargeTextViewAccessible::Range(TextRange range, int* startOffset, int* endOffset) const {
    *startOffset = static_cast<int>(range.start);
    *endOffset = static_cast<int>(range.end);
    return text(*startOffset, *endOffset);
}

void InstallLargeTextViewAccessibility() {
    InstallAccessibleFor<LargeTextView, LargeTextViewAccessible>();
}
