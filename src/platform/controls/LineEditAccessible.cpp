/*
 * Answers what assistive technology asks of a QLineEdit: its state, text, caret, selection and the
 * place of its characters, and carries out edits. The installed factory hands out the object, and
 * interface_cast gives access to its two text interfaces. Nothing is cached: the answers come from
 * the widget at the time of the call. Offsets count UTF-16 code units from 0, and the ends of a
 * range are clamped to the text before use. deleteText and insertText both end in replaceText,
 * addSelection in setSelection.
 */
#include "platform/controls/LineEditAccessible.h"

#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>
#include <algorithm>

#include "platform/windows/AccessibleFactory.h"

namespace {

// The widget base answers what concerns the edit as a widget, such as its parent and its place on
// the screen. The two text bases are not part of it, so a caller reaches them only through
// interface_cast.
class LineEditAccessible final : public QAccessibleWidget,
                                 public QAccessibleTextInterface,
                                 public QAccessibleEditableTextInterface {
public:
    explicit LineEditAccessible(QLineEdit* edit);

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
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int* startOffset, int* endOffset) const override;

    void deleteText(int startOffset, int endOffset) override;
    void insertText(int offset, const QString& text) override;
    void replaceText(int startOffset, int endOffset, const QString& text) override;

private:
    QLineEdit* Edit() const;
};

}  // namespace

LineEditAccessible::LineEditAccessible(QLineEdit* edit)
    : QAccessibleWidget(edit, QAccessible::EditableText) {}

void* LineEditAccessible::interface_cast(QAccessible::InterfaceType type) {
    // The casts are needed: each base has its own address inside the object, and the caller turns
    // the void pointer straight back into the interface it asked for. A plain `this` would make it
    // call through the wrong function table.
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    if (type == QAccessible::EditableTextInterface)
        return static_cast<QAccessibleEditableTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QAccessible::State LineEditAccessible::state() const {
    QAccessible::State state = QAccessibleWidget::state();
    // Both flags come from the same question and are opposites, so a switch to read-only shows at
    // the next query.
    state.readOnly = Edit()->isReadOnly();
    state.editable = !Edit()->isReadOnly();
    state.selectableText = true;
    return state;
}

QString LineEditAccessible::text(QAccessible::Text type) const {
    if (type == QAccessible::Value) return Edit()->text();
    return QAccessibleWidget::text(type);
}

void LineEditAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const {
    *startOffset = 0;
    *endOffset = 0;
    // A line edit has one selection at most, so index 0 is the only one that can exist. For
    // another index, or with nothing selected, the caller gets the empty range 0 to 0 set above.
    if (selectionIndex != 0 || !Edit()->hasSelectedText()) return;
    *startOffset = Edit()->selectionStart();
    *endOffset = Edit()->selectionEnd();
}

int LineEditAccessible::selectionCount() const {
    return Edit()->hasSelectedText() ? 1 : 0;
}

void LineEditAccessible::addSelection(int startOffset, int endOffset) {
    // With room for one selection only, adding one replaces the one there is.
    setSelection(0, startOffset, endOffset);
}

void LineEditAccessible::removeSelection(int selectionIndex) {
    if (selectionIndex == 0) Edit()->deselect();
}

void LineEditAccessible::setSelection(int selectionIndex, int startOffset, int endOffset) {
    if (selectionIndex != 0) return;
    const int length = characterCount();
    // Each end is clamped by itself and the two are not put in order, because a reversed range is
    // allowed: the length is then negative and the edit selects backwards. In a text of 5, start 4
    // and end 1 become setSelection(4, -3), which selects 1 to 4 with the caret at 1.
    const int start = std::clamp(startOffset, 0, length);
    const int end = std::clamp(endOffset, 0, length);
    // The caret goes to the end given last, as a drag from start to end leaves it.
    Edit()->setSelection(start, end - start);
}

int LineEditAccessible::cursorPosition() const {
    return Edit()->cursorPosition();
}

void LineEditAccessible::setCursorPosition(int position) {
    Edit()->setCursorPosition(position);
}

QString LineEditAccessible::text(int startOffset, int endOffset) const {
    const QString all = Edit()->text();
    const int start = std::clamp(startOffset, 0, static_cast<int>(all.size()));
    // The end is clamped to no less than the start, so mid never gets a negative length, which it
    // would take as "up to the end". For "127", the range 1 to 9 gives "27" and the range 2 to 1
    // gives an empty text.
    const int end = std::clamp(endOffset, start, static_cast<int>(all.size()));
    return all.mid(start, end - start);
}

int LineEditAccessible::characterCount() const {
    return static_cast<int>(Edit()->text().size());
}

QRect LineEditAccessible::characterRect(int offset) const {
    const QString all = Edit()->text();
    // The offset just past the last character is refused too, since no character stands there; the
    // answer is an empty rectangle.
    if (offset < 0 || offset >= all.size()) return {};
    // Where the edit draws its text: inside its frame and margins, placed by its alignment.
    QStyleOptionFrame option;
    option.initFrom(Edit());
    // The style takes this width off each side to find the contents, so it must be set before
    // subElementRect is called. An edit without a frame loses nothing.
    option.lineWidth = Edit()->hasFrame() ? Edit()->style()->pixelMetric(
                                                QStyle::PM_DefaultFrameWidth, &option, Edit())
                                          : 0;
    const QRect area = Edit()
                           ->style()
                           ->subElementRect(QStyle::SE_LineEditContents, &option, Edit())
                           .marginsRemoved(Edit()->textMargins());
    const QFontMetrics metrics(Edit()->font());
    const int width = metrics.horizontalAdvance(all);
    int left = area.left();
    // Centring puts half of the spare width before the text: an area starting at 2 and 100 wide,
    // with a text 40 wide, gives 2 + 30 = 32.
    if (Edit()->alignment() & Qt::AlignHCenter) left += (area.width() - width) / 2;
    if (Edit()->alignment() & Qt::AlignRight) left = area.right() - width;
    // The text before the character is measured as one string, so that kerning between its letters
    // counts as it does when drawn.
    const int x = left + metrics.horizontalAdvance(all.left(offset));
    const QRect local(x, area.top() + (area.height() - metrics.height()) / 2,
                      metrics.horizontalAdvance(all.mid(offset, 1)), metrics.height());
    // Up to here the rectangle is in the edit's own coordinates; assistive technology works in
    // screen coordinates.
    return local.translated(Edit()->mapToGlobal(QPoint(0, 0)));
}

int LineEditAccessible::offsetAtPoint(const QPoint& point) const {
    const QPoint local = Edit()->mapFromGlobal(point);
    // The point arrives in screen coordinates. Outside the edit the answer is -1; inside, it is
    // the caret position nearest to the point, which past the last character is the text's length.
    if (!Edit()->rect().contains(local)) return -1;
    return Edit()->cursorPositionAt(local);
}

void LineEditAccessible::scrollToSubstring(int, int endIndex) {
    // A line edit keeps its caret in view, so moving the caret scrolls the text. This also drops a
    // selection.
    Edit()->setCursorPosition(endIndex);
}

QString LineEditAccessible::attributes(int, int* startOffset, int* endOffset) const {
    // One run without attributes covers the whole text.
    *startOffset = 0;
    *endOffset = characterCount();
    return QString();
}

void LineEditAccessible::deleteText(int startOffset, int endOffset) {
    replaceText(startOffset, endOffset, QString());
}

void LineEditAccessible::insertText(int offset, const QString& text) {
    // An empty range selects nothing, so replaceText only puts the caret at the offset and removes
    // no text.
    replaceText(offset, offset, text);
}

void LineEditAccessible::replaceText(int startOffset, int endOffset, const QString& text) {
    // Read-only stops the user, not QLineEdit::insert, so the refusal has to be made here; it
    // covers deleteText and insertText as well.
    if (Edit()->isReadOnly()) return;
    const QString all = Edit()->text();
    const int start = std::clamp(startOffset, 0, static_cast<int>(all.size()));
    const int end = std::clamp(endOffset, start, static_cast<int>(all.size()));
    // Through the edit's own selection and insertion, so that its validator and length limit
    // judge the new text as they would typed text.
    Edit()->setSelection(start, end - start);
    // Inserting replaces what is selected: in "127", replacing 1 to 2 with "55" selects the "2"
    // and leaves "1557". An empty text just deletes the selection.
    Edit()->insert(text);
}

QLineEdit* LineEditAccessible::Edit() const {
    // The constructor takes nothing but a QLineEdit, so the cast needs no check.
    return static_cast<QLineEdit*>(widget());
}

void InstallLineEditAccessibility() {
    InstallAccessibleFor<QLineEdit, LineEditAccessible>();
}
