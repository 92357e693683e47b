#pragma once
// What a screen reader sees of a LargeTextView: a read-only, multi-line editable-text object
// whose value and text interface give the whole text, the selection and the caret.

#include <QAccessibleWidget>

class LargeTextView;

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
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int* startOffset, int* endOffset) const override;

private:
    LargeTextView* View() const;
};
