#include "platform/controls/MultiLineEdit.h"

#include <QFrame>
#include <QWidget>
#include <memory>

#include "platform/base/ResourceModule.h"
#include "platform/controls/TextBoxView.h"
#include "platform/windows/WindowImpl.h"

namespace {

class MultiLineEditImpl final : public WindowImpl {
public:
    MultiLineEditImpl(const DialogItemTemplate& item, std::unique_ptr<TextBoxView> view)
        : WindowImpl(item.id, item.style, item.exStyle), m_view(std::move(view)) {}
    // The view holds the one copy of the text.
    CString GetText() const override { return CString(m_view->Text()); }
    bool HasText(const CString& text) const override { return m_view->Text() == text.View(); }
    void SetText(const CString& text) override {
        m_view->SetText(text.Str());
        NotifyParent(m_view->Widget(), EN_CHANGE);
    }
    LRESULT Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message != EM_SETSEL) return WindowImpl::Proc(window, message, wParam, lParam);
        const auto start = static_cast<std::intptr_t>(wParam);
        if (start < 0) {
            m_view->SetSelection(0, 0);
        } else {
            const std::size_t length = m_view->Text().size();
            const std::size_t end = lParam < 0 ? length : static_cast<std::size_t>(lParam);
            m_view->SetSelection(static_cast<std::size_t>(start), end);
        }
        return 0;
    }

private:
    std::unique_ptr<TextBoxView> m_view;
};

}  // namespace

QWidget* CreateMultiLineEdit(const DialogItemTemplate& item, QWidget* parent) {
    if (!(item.style & ES_READONLY)) return nullptr;
    auto view = MakeReadOnlyTextBoxView(parent, (item.style & WS_VSCROLL) != 0,
                                        (item.style & WS_HSCROLL) != 0);
    QWidget* widget = view->Widget();
    if (auto* frame = qobject_cast<QFrame*>(widget); frame && !(item.style & WS_BORDER))
        frame->setFrameShape(QFrame::NoFrame);
    auto impl = std::make_unique<MultiLineEditImpl>(item, std::move(view));
    if (item.text) impl->SetText(AfxLoadString(item.text));
    SetWindowImpl(widget, std::move(impl));
    return widget;
}
