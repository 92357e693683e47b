/*
 * Moves values between a dialog's controls and its members, one control per call, in the direction
 * m_bSaveAndValidate gives. Each DDX function gives up if the exchange has already failed, then
 * prepares its control, which also records it as the one Fail will focus. Nothing here clears the
 * failed flag, so one CDataExchange serves one pass.
 */
#include "platform/windows/DataExchange.h"

#include <QWidget>

#include "platform/base/MessageBox.h"
#include "platform/base/PlatformText.h"
#include "platform/windows/ScanNumber.h"
#include "platform/windows/WindowImpl.h"

namespace {

// Sets a control's text only when it differs, so an unchanged control keeps its caret,
// selection and scroll position.
void SetTextIfChanged(HWND control, const CString& text) {
    WindowImpl* impl = GetWindowImpl(control);
    if (impl && !impl->HasText(text)) impl->SetText(text);
}

CString TextOf(HWND control) {
    const WindowImpl* impl = GetWindowImpl(control);
    return impl ? impl->GetText() : CString();
}

}  // namespace

CDataExchange::CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate)
    : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd) {}

HWND CDataExchange::PrepareCtrl(int nIDC) {
    const CWnd* control = m_pDlgWnd ? m_pDlgWnd->GetDlgItem(nIDC) : nullptr;
    if (!control) {
        AfxMessageBox(AFX_IDS_INTERNAL_ERROR, MB_ICONEXCLAMATION);
        // The flag is set directly because Fail would move the focus to the control prepared
        // before this one.
        m_bFailed = true;
        return nullptr;
    }
    m_hWndLastControl = control->m_hWnd;
    m_bEditLastControl = false;
    return m_hWndLastControl;
}

HWND CDataExchange::PrepareEditCtrl(int nIDC) {
    HWND control = PrepareCtrl(nIDC);
    // This must follow PrepareCtrl, which resets the flag for every control it finds.
    m_bEditLastControl = control != nullptr;
    return control;
}

void CDataExchange::Fail() {
    m_bFailed = true;
    if (!m_hWndLastControl) return;
    m_hWndLastControl->setFocus(Qt::OtherFocusReason);
    if (m_bEditLastControl) SendMessageW(m_hWndLastControl, EM_SETSEL, 0, -1);
}

void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl) {
    // An already bound control returns before PrepareCtrl, so the last prepared control stays the
    // one Fail focuses.
    if (pDX->HasFailed() || rControl.m_hWnd) return;
    HWND control = pDX->PrepareCtrl(nIDC);
    if (!control) return;
    if (!rControl.SubclassWindow(control)) {
        AfxMessageBox(AFX_IDS_INTERNAL_ERROR, MB_ICONEXCLAMATION);
        pDX->Fail();
    }
}

void DDX_Text(CDataExchange* pDX, int nIDC, DWORD& value) {
    if (pDX->HasFailed()) return;
    HWND control = pDX->PrepareEditCtrl(nIDC);
    if (!control) return;
    if (!pDX->m_bSaveAndValidate) {
        CString text;
        text.Format(u"%lu", static_cast<unsigned long>(value));
        SetTextIfChanged(control, text);
        return;
    }
    // The number is read into a local, so a rejected text leaves the member's old value in place.
    DWORD read = 0;
    if (!ScanUnsignedLong(TextOf(control).View(), read)) {
        // The box is shown first, so that Fail sets the focus after the box has closed.
        AfxMessageBox(AFX_IDS_ENTER_POSITIVE_INTEGER);
        pDX->Fail();
        return;
    }
    value = read;
}

void DDX_Text(CDataExchange* pDX, int nIDC, CString& value) {
    if (pDX->HasFailed()) return;
    HWND control = pDX->PrepareEditCtrl(nIDC);
    if (!control) return;
    // Any text is accepted here, an empty one included, so saving can fail only when the control
    // is missing.
    if (pDX->m_bSaveAndValidate)
        value = TextOf(control);
    else
        SetTextIfChanged(control, value);
}
