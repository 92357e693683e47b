#pragma once
// Dialog data exchange: DoDataExchange names each control with the member it shows, and
// UpdateData runs it in one direction. Loading (FALSE) shows members in controls; saving (TRUE)
// reads controls into members. An exchange that fails tells the user, puts the focus back on
// the control it read, and ends the exchange: the exchanges after it do nothing and UpdateData
// returns FALSE.

#include "platform/base/CString.h"
#include "platform/base/WinUser.h"
#include "platform/windows/Wnd.h"

class CDataExchange {
public:
    CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate);

    BOOL m_bSaveAndValidate;
    CWnd* m_pDlgWnd;

    // The control `nIDC` of the dialog, remembered for Fail; nullptr, with the exchange failed
    // and the user told, when the dialog has none.
    HWND PrepareCtrl(int nIDC);
    // The same for an edit control, whose text Fail also selects.
    HWND PrepareEditCtrl(int nIDC);
    // Ends the exchange as failed: the last prepared control gets the focus, an edit control
    // with its whole text selected.
    void Fail();
    bool HasFailed() const { return m_bFailed; }

private:
    HWND m_hWndLastControl = nullptr;
    bool m_bEditLastControl = false;
    bool m_bFailed = false;
};

// Binds `rControl` to control `nIDC` (once; later exchanges leave it bound).
void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl);
// An unsigned 32-bit number as decimal text. Saving reads it as ScanUnsignedLong does; a text
// without a number shows "请输入一个正整数。" and fails.
void DDX_Text(CDataExchange* pDX, int nIDC, DWORD& value);
// The control's whole text.
void DDX_Text(CDataExchange* pDX, int nIDC, CString& value);
