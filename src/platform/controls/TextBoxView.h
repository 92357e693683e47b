#pragma once
// The widget that shows a read-only multi-line edit box's text. It keeps the text exactly as set
// (any code units), so the box reads it back from the view unchanged at once.

#include <memory>
#include <string>

class QWidget;

class TextBoxView {
public:
    virtual ~TextBoxView() = default;
    // The widget, a child of the parent it was made for; the parent owns it.
    virtual QWidget* Widget() const = 0;
    // Shows `text`, scrolled to its start, with nothing selected.
    virtual void SetText(const std::u16string& text) = 0;
    // The text last set, unchanged.
    virtual const std::u16string& Text() const = 0;
    // Selects code units [start, end); `end` past the text means up to its end.
    virtual void SetSelection(std::size_t start, std::size_t end) = 0;
};

// The view for read-only multi-line boxes in `parent`, scroll bars always shown on the sides
// asked for.
std::unique_ptr<TextBoxView> MakeReadOnlyTextBoxView(QWidget* parent, bool verticalScrollBar,
                                                     bool horizontalScrollBar);
