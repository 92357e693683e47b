/*
 * Creates the QLineEdit for a dialog template item and attaches an EditImpl to it, through which
 * window text and messages reach the edit. SetText and the user's typing both end in textChanged,
 * so the dialog hears of either in the same way.
 */
#include "platform/controls/EditControl.h"

#include <QLineEdit>
#include <memory>

#include "platform/base/ResourceModule.h"
#include "platform/controls/LineEditAccessible.h"
#include "platform/windows/QtText.h"
#include "platform/windows/WindowImpl.h"

namespace {

class EditImpl final : public WindowImpl {
public:
    EditImpl(const DialogItemTemplate& item, QLineEdit* edit)
        : WindowImpl(item.id, item.style, item.exStyle), m_edit(edit) {}
    CString GetText() const override { return ToCString(m_edit->text()); }
    void SetText(const CString& text) override { m_edit->setText(ToQString(text)); }

    // EM_SETSEL: wParam is where the selection starts, lParam where it ends; a start of -1
    // removes it, an end of -1 (or past the text) means the end of the text.
    LRESULT Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message != EM_SETSEL) return WindowImpl::Proc(window, message, wParam, lParam);
        const int length = static_cast<int>(m_edit->text().size());
        // wParam is unsigned, so it goes through the signed type of the same size first; a start
        // passed as -1 is then negative here.
        const int start = static_cast<int>(static_cast<std::intptr_t>(wParam));
        int end = static_cast<int>(lParam);
        if (start < 0) {
            m_edit->deselect();
            return 0;
        }
        if (end < 0 || end > length) end = length;
        const int from = std::min(start, length);
        // In "hello", 2 and 4 select "ll"; a start of 9 with an end of -1 gives 5 and length 0, no
        // selection.
        m_edit->setSelection(from, end - from);
        return 0;
    }

private:
    QLineEdit* m_edit;
};

}  // namespace

QWidget* CreateEditControl(const DialogItemTemplate& item, QWidget* parent) {
    InstallLineEditAccessibility();
    auto* edit = new QLineEdit(ToQString(AfxLoadString(item.text)), parent);
    edit->setFrame((item.style & WS_BORDER) != 0);
    edit->setReadOnly((item.style & ES_READONLY) != 0);
    SetWindowImpl(edit, std::make_unique<EditImpl>(item, edit));
    // Connected after the template's text is in place, so that first text sends no EN_CHANGE.
    QObject::connect(edit, &QLineEdit::textChanged, edit,
                     [edit] { NotifyParent(edit, EN_CHANGE); });
    return edit;
}
