#include "platform/dialogs/Dialog.h"

#include <QApplication>
#include <QEventLoop>
#include <QWidget>
#include <memory>

#include "platform/dialogs/DialogWindow.h"
#include "platform/resources/Resources.h"
#include "platform/windows/DialogTemplate.h"
#include "platform/windows/WinThread.h"

namespace {

QWidget* DefaultOwner(const CWnd* dialog) {
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    const CWnd* main = AfxGetMainWnd();
    return main && main != dialog ? main->m_hWnd : nullptr;
}

}  // namespace

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd)
    : m_nIDTemplate(nIDTemplate), m_pParentWnd(pParentWnd) {}

CDialog::~CDialog() = default;

const MessageMap* CDialog::GetThisMessageMap() {
    static constexpr MessageMapEntry kEntries[] = {
        OnCommandId<&CDialog::OnOK>(IDOK),
        OnCommandId<&CDialog::OnCancel>(IDCANCEL),
    };
    static constexpr MessageMap kMap{&CWnd::GetThisMessageMap, kEntries};
    return &kMap;
}

INT_PTR CDialog::DoModal() {
    const DialogTemplate* dialog = AfxFindDialogTemplate(m_nIDTemplate);
    if (!dialog || m_hWnd) return -1;
    QWidget* owner = m_pParentWnd ? m_pParentWnd->m_hWnd : DefaultOwner(this);
    std::unique_ptr<QWidget> window = CreateDialogWindow(*dialog, owner);
    if (!window) return -1;
    Attach(window.get());
    m_bEnded = false;
    m_nModalResult = -1;

    const BOOL focusFirstTabStop = OnInitDialog();
    if (!m_bEnded) {
        if (focusFirstTabStop)
            if (QWidget* first = FirstTabStop(window.get())) first->setFocus(Qt::TabFocusReason);
        PlaceDialogWindow(window.get(), *dialog, owner);
        window->show();
        window->activateWindow();
        QEventLoop loop;
        m_pModalLoop = &loop;
        if (!m_bEnded) loop.exec(QEventLoop::DialogExec);
        m_pModalLoop = nullptr;
    }
    window->hide();
    Detach();
    window.reset();
    if (owner && owner->isVisible()) owner->activateWindow();
    return m_nModalResult;
}

void CDialog::EndDialog(int nResult) {
    m_nModalResult = nResult;
    m_bEnded = true;
    if (m_pModalLoop) m_pModalLoop->exit(nResult);
}

BOOL CDialog::OnInitDialog() {
    if (!UpdateData(FALSE)) EndDialog(-1);
    return TRUE;
}

void CDialog::OnOK() {
    if (UpdateData(TRUE)) EndDialog(IDOK);
}

void CDialog::OnCancel() {
    EndDialog(IDCANCEL);
}

void CDialog::OnPaint() {
    Default();
}
