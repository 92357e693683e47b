/*
 * Builds a LargeTextView for an edit box of a dialog template and ties it to the window layer
 * through a WindowImpl. Text set through that object goes to the view and is followed by EN_CHANGE
 * to the parent; text read comes back from the view. EM_SETSEL is turned into a selection in the
 * view, and other messages go to the base class.
 */
#include "platform/controls/MultiLineEdit.h"

#include <memory>

#include "platform/base/ResourceModule.h"
#include "platform/controls/LargeTextView.h"
#include "platform/windows/WindowImpl.h"

namespace {

class MultiLineEditImpl final : public WindowImpl {
public:
    MultiLineEditImpl(const DialogItemTemplate& item, LargeTextView* view)
        : WindowImpl(item.id, item.style, item.exStyle), m_view(view) {}
    // The view holds the one copy of the text.
    bool HasText(const CString& text) const override { return m_view->Text() == text.View(); }
    CString GetText() const override { return CString(m_view->Text()); }
    void SetText(const CString& text) override {
        m_view->SetText(text.View());
        NotifyParent(m_view, EN_CHANGE);
    }
    LRESULT Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message != EM_SETSEL) return WindowImpl::Proc(window, message, wParam, lParam);
        const auto start = static_cast<std::intptr_t>(wParam);
        // A negative start asks for no selection, whatever the end is; it becomes an empty one at
        // the start of the text.
        if (start < 0) {
            m_view->SetSelection(0, 0);
        } else {
            const std::size_t length = m_view->Text().size();
            // A negative end stands for the end of the text, so 0 and -1 select everything: 0 to
            // 12 in a text of 12 units.
            const std::size_t end = lParam < 0 ? length : static_cast<std::size_t>(lParam);
            m_view->SetSelection(static_cast<std::size_t>(start), end);
        }
        return 0;
    }

private:
    // Owned by its parent, as every control is; this object goes when the view does.
    LargeTextView* m_view;
};

}  // namespace

QWidget* CreateMultiLineEdit(const DialogItemTemplate& item, QWidget* parent) {
    // Decided before anything is created, so there is nothing to undo; the caller has to expect
    // the null.
    if (!(item.style & ES_READONLY)) return nullptr;
    auto* view = new LargeTextView(parent);
    view->setVerticalScrollBarPolicy((item.style & WS_VSCROLL) ? Qt::ScrollBarAlwaysOn
                                                               : Qt::ScrollBarAlwaysOff);
    view->setHorizontalScrollBarPolicy((item.style & WS_HSCROLL) ? Qt::ScrollBarAlwaysOn
                                                                 : Qt::ScrollBarAlwaysOff);
    if (!(item.style & WS_BORDER)) view->setFrameShape(QFrame::NoFrame);
    auto impl = std::make_unique<MultiLineEditImpl>(item, view);
    if (item.text) impl->SetText(AfxLoadString(item.text));
    SetWindowImpl(view, std::move(impl));
    return view;
}
