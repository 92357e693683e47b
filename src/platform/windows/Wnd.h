#pragma once
// A window of the layer: a widget with a message map. A CWnd either is attached to its widget
// for good (a dialog while it runs, a control bound with DDX_Control) and then sees the window's
// messages first, or is a temporary stand-in that the layer makes for GetDlgItem and GetFocus
// and keeps until the widget goes.

#include "platform/base/CString.h"
#include "platform/base/WinUser.h"
#include "platform/windows/CmdTarget.h"
#include "platform/windows/Rect.h"

class CDataExchange;
class CMenu;

class CWnd : public CCmdTarget {
public:
    CWnd() = default;
    // A window still attached is destroyed with its object.
    ~CWnd() override;

    HWND m_hWnd = nullptr;

    // The object attached to `window` for good, or nullptr.
    static CWnd* FromHandlePermanent(HWND window);
    // The object attached to `window` for good, or a temporary one; nullptr for no window.
    static CWnd* FromHandle(HWND window);
    // Attaches this object to `window` for good; FALSE when either is attached already.
    BOOL Attach(HWND window);
    HWND Detach();
    // Attaches this object to an existing window so that it sees the window's messages first.
    BOOL SubclassWindow(HWND window);

    // The child control with `nID`, or nullptr.
    CWnd* GetDlgItem(int nID) const;
    // Enables or disables the window; returns TRUE when it was disabled before.
    BOOL EnableWindow(BOOL bEnable = TRUE);
    BOOL IsWindowEnabled() const;
    void SetWindowText(const CString& text);
    void GetWindowText(CString& text) const;
    // Gives this window the keyboard focus; returns the window that had it.
    CWnd* SetFocus();
    // The window with the keyboard focus (for a control made of parts, the control), or nullptr.
    static CWnd* GetFocus();
    // Sets the big (title bar, task switcher) or small icon; returns the one set before.
    HICON SetIcon(HICON hIcon, BOOL bBigIcon);
    // The window's system menu: the window commands it offers, then whatever was appended.
    // FALSE: the menu to change (nullptr without WS_SYSMENU); TRUE: back to the commands alone,
    // and nullptr.
    CMenu* GetSystemMenu(BOOL bRevert) const;
    BOOL IsIconic() const;
    void GetClientRect(CRect* rect) const;
    // Sends `message` to this window: its message map first, then its class's procedure.
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

    // Runs DoDataExchange: FALSE shows the members in the controls, TRUE reads the controls into
    // the members.
    // Notifications from this window's controls are ignored while it runs. Returns FALSE when
    // an exchange failed (the user has been told).
    BOOL UpdateData(BOOL bSaveAndValidate = TRUE);
    virtual void DoDataExchange(CDataExchange* pDX);

    // The message map's dispatch: WM_COMMAND through OnCommand, other messages through their
    // entries; what no entry takes goes to DefWindowProc.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);

protected:
    virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    // A command or control notification; TRUE when handled (or ignored during UpdateData).
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    // The window class's own handling.
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // DefWindowProc for the message being handled now.
    LRESULT Default();

    void OnSysCommand(UINT nID, LPARAM lParam);

private:
    struct Message {
        UINT message = 0;
        WPARAM wParam = 0;
        LPARAM lParam = 0;
    };
    Message m_currentMessage;
};

// Sends `message` to `window`: to its permanent CWnd when it has one, else to its class's
// procedure. 0 for no window.
LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
