#pragma once
// What the layer keeps for each window it makes (a dialog or one of its controls): the control
// id, the styles, the icons, the system menu, and the window class's own procedure, which
// answers the messages that the class handles by itself (text, selection, address fields,
// system commands). A window's CWnd, when it has one, sees messages first and passes the rest
// here through DefWindowProc.

#include <memory>

#include "platform/base/CString.h"
#include "platform/base/WinUser.h"

class CMenu;

class WindowImpl {
public:
    WindowImpl(int id, DWORD style, DWORD exStyle);
    virtual ~WindowImpl();
    WindowImpl(const WindowImpl&) = delete;
    WindowImpl& operator=(const WindowImpl&) = delete;

    // The window's text (WM_GETTEXT / WM_SETTEXT): a control's contents, a dialog's caption.
    // Text set is read back unchanged.
    virtual CString GetText() const = 0;
    virtual void SetText(const CString& text) = 0;
    // Whether the window's text is `text`; a class that keeps its text overrides it to compare
    // without making a copy.
    virtual bool HasText(const CString& text) const { return GetText() == text; }
    // The class's default handling of `message` for `window`; 0 for messages it ignores.
    virtual LRESULT Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    int m_nID;
    DWORD m_dwStyle;
    DWORD m_dwExStyle;
    HICON m_hIconBig = nullptr;
    HICON m_hIconSmall = nullptr;
    // Made on first request for a window with WS_SYSMENU; see GetSystemMenu.
    std::unique_ptr<CMenu> m_pSystemMenu;
};

// Gives `window` its data and class procedure; the window owns `impl` from now on, and both
// go together when the widget is deleted.
void SetWindowImpl(HWND window, std::unique_ptr<WindowImpl> impl);
// The layer's data of `window`, or nullptr for a widget the layer did not make.
WindowImpl* GetWindowImpl(const QWidget* window);
// The window's class procedure, as DefWindowProc reaches it; 0 without one.
LRESULT CallWindowImpl(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Sends WM_COMMAND with `code` and the control's id to the control's parent, as a control
// notifies its dialog.
void NotifyParent(HWND control, UINT code);
