#pragma once
// A dialog made from a template of the program's resources, run modally.

#include "platform/windows/Wnd.h"

class QEventLoop;

class CDialog : public CWnd {
public:
    // `pParentWnd`: the owner; nullptr takes the active modal dialog, else the main window.
    explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    ~CDialog() override;

    // Makes the window and its controls, runs OnInitDialog, places and shows the window modal
    // to the whole application, and runs the thread's events until EndDialog. Then hides and
    // destroys the window and returns EndDialog's result; -1 when the template is missing or
    // cannot be made, or when OnInitDialog ended the dialog with -1 (then nothing was shown).
    virtual INT_PTR DoModal();
    // Ends the modal loop with `nResult`; may be called from any handler, also while an inner
    // loop (a message box) runs, which the loop then leaves first.
    void EndDialog(int nResult);
    // EndDialog has run; the window goes once the modal loop has returned.
    bool IsEnding() const { return m_bEnded; }

    // After the controls exist and before the window shows: the loading exchange, which ends
    // the dialog with -1 when it fails. TRUE puts the focus on the first tab stop.
    virtual BOOL OnInitDialog();

    const MessageMap* GetMessageMap() const override { return GetThisMessageMap(); }
    static const MessageMap* GetThisMessageMap();

protected:
    // IDOK: saving exchange, then EndDialog(IDOK) when it succeeded.
    virtual void OnOK();
    // IDCANCEL: EndDialog(IDCANCEL), without an exchange.
    virtual void OnCancel();
    void OnPaint();

    UINT m_nIDTemplate;
    CWnd* m_pParentWnd;

private:
    bool m_bEnded = false;
    int m_nModalResult = -1;
    QEventLoop* m_pModalLoop = nullptr;
};
