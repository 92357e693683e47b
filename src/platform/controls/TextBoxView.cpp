/*
 * Puts a LargeTextView behind the TextBoxView interface. Text and selection calls go straight to
 * the view, which holds the only copy of the text.
 */
#include "platform/controls/TextBoxView.h"

#include "platform/controls/LargeTextView.h"

namespace {

class LargeTextBoxView final : public TextBoxView {
public:
    LargeTextBoxView(QWidget* parent, bool vertical, bool horizontal)
        : m_view(new LargeTextView(parent)) {
        // The policies are on or off, never as needed, so the room for the text does not change
        // with its length.
        m_view->setVerticalScrollBarPolicy(vertical ? Qt::ScrollBarAlwaysOn
                                                    : Qt::ScrollBarAlwaysOff);
        m_view->setHorizontalScrollBarPolicy(horizontal ? Qt::ScrollBarAlwaysOn
                                                        : Qt::ScrollBarAlwaysOff);
    }
    QWidget* Widget() const override { return m_view; }
    void SetText(const std::u16string& text) override { m_view->SetText(text); }
    const std::u16string& Text() const override { return m_view->Text(); }
    void SetSelection(std::size_t start, std::size_t end) override {
        m_view->SetSelection(start, end);
    }

private:
    // Owned by its parent widget. Destroying this object leaves the view in place, and once the
    // parent has deleted the view, this object must not be used.
    LargeTextView* m_view;
};

}  // namespace

std::unique_ptr<TextBoxView> MakeReadOnlyTextBoxView(QWidget* parent, bool verticalScrollBar,
                                                     bool horizontalScrollBar) {
    return std::make_unique<LargeTextBoxView>(parent, verticalScrollBar, horizontalScrollBar);
}
