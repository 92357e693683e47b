/*
 * Ties CWnd objects to Qt widgets through process-wide maps and routes messages between them.
 * SendMessageW hands a message to the attached object's WindowProc, which tries the message map
 * and falls back on DefWindowProc, and so on the widget's WindowImpl; without an attached object
 * the message goes straight to the WindowImpl. When a watched widget is destroyed, its signal
 * clears the map entries and the m_hWnd of the objects found there. UpdateData shares a global
 * with OnCommand to silence control notifications during an exchange.
 */
#include "platform/windows/Wnd.h"

#include <QApplication>
#include <QWidget>
#include <exception>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "platform/base/MessageBox.h"
#include "platform/base/PlatformText.h"
#include "platform/resources/IconData.h"
#include "platform/windows/DataExchange.h"
#include "platform/windows/Menu.h"
#include "platform/windows/WinThread.h"
#include "platform/windows/WindowImpl.h"

namespace {

// The permanent map only points at its objects; the temporary one owns them. `watched` holds the
// widgets whose destroyed signal is already connected.
struct HandleMaps {
    std::unordered_map<HWND, CWnd*> permanent;
    std::unordered_map<HWND, std::unique_ptr<CWnd>> temporary;
    std::unordered_set<HWND> watched;
};

HandleMaps& Maps() {
    static HandleMaps maps;
    return maps;
}

// The window whose control notifications are ignored: the one running UpdateData.
HWND g_lockoutNotifyWindow = nullptr;

// The application's main window is a window that exists: message boxes and dialogs are placed
// over it, and a record left behind would name an object that may be gone.
void ForgetMainWindow(const CWnd* wnd) {
    CWinThread* thread = AfxGetThread();
    if (thread && thread->m_pMainWnd == wnd) thread->m_pMainWnd = nullptr;
}

// Runs when the widget is already being destroyed. m_hWnd is cleared before the entry goes;
// otherwise erasing a temporary object would run ~CWnd with a handle and delete the widget a
// second time.
void ForgetWindow(HWND window) {
    HandleMaps& maps = Maps();
    maps.watched.erase(window);
    if (const auto found = maps.permanent.find(window); found != maps.permanent.end()) {
        ForgetMainWindow(found->second);
        found->second->m_hWnd = nullptr;
        maps.permanent.erase(found);
    }
    if (const auto found = maps.temporary.find(window); found != maps.temporary.end()) {
        found->second->m_hWnd = nullptr;
        maps.temporary.erase(found);
    }
}

void Watch(HWND window) {
    // insert().second is true only for a new handle, so attaching again after a Detach adds no
    // second connection.
    if (Maps().watched.insert(window).second)
        QObject::connect(window, &QObject::destroyed, [window] { ForgetWindow(window); });
}

void FillSystemMenu(CMenu& menu, DWORD style) {
    if (style & WS_MINIMIZEBOX)
        menu.AppendMenu(MF_STRING, SC_MINIMIZE, AfxLoadString(AFX_IDS_MINIMIZE));
    menu.AppendMenu(MF_STRING, SC_CLOSE, AfxLoadString(AFX_IDS_CLOSE));
}

}  // namespace

CWnd::~CWnd() {
    // Also when it never had a window: the record was set before DoModal, which can fail.
    ForgetMainWindow(this);
    if (!m_hWnd) return;
    // Detached before the delete, so that messages sent while the widget goes, and its destroyed
    // signal, no longer find this half-destroyed object.
    HWND window = Detach();
    delete window;
}

CWnd* CWnd::FromHandlePermanent(HWND window) {
    const auto& permanent = Maps().permanent;
    const auto found = permanent.find(window);
    return found == permanent.end() ? nullptr : found->second;
}

CWnd* CWnd::FromHandle(HWND window) {
    if (!window) return nullptr;
    if (CWnd* permanent = FromHandlePermanent(window)) return permanent;
    auto& slot = Maps().temporary[window];
    if (!slot) {
        slot = std::make_unique<CWnd>();
        slot->m_hWnd = window;
        Watch(window);
    }
    return slot.get();
}

BOOL CWnd::Attach(HWND window) {
    // A temporary object for the window is no obstacle: FromHandle prefers the permanent one from
    // now on.
    if (m_hWnd || !window || FromHandlePermanent(window)) return FALSE;
    m_hWnd = window;
    Maps().permanent[window] = this;
    Watch(window);
    return TRUE;
}

HWND CWnd::Detach() {
    HWND window = m_hWnd;
    if (window) {
        // An object that stands for no window is no main window either; DoModal lets go of its
        // window just before destroying it.
        ForgetMainWindow(this);
        Maps().permanent.erase(window);
    }
    m_hWnd = nullptr;
    return window;
}

BOOL CWnd::SubclassWindow(HWND window) {
    return Attach(window);
}

CWnd* CWnd::GetDlgItem(int nID) const {
    if (!m_hWnd) return nullptr;
    // The list of children as it stands, not a copy: a data exchange asks for its controls on
    // every record shown.
    for (QObject* object : m_hWnd->children()) {
        // Only direct children are searched; children() also lists objects that are no widgets,
        // for which the cast below would be invalid.
        if (!object->isWidgetType()) continue;
        auto* child = static_cast<QWidget*>(object);
        const WindowImpl* impl = GetWindowImpl(child);
        if (impl && impl->m_nID == nID) return FromHandle(child);
    }
    return nullptr;
}

BOOL CWnd::EnableWindow(BOOL bEnable) {
    if (!m_hWnd) return FALSE;
    // Read before the change. Qt also reports a widget as disabled while its parent is, so TRUE
    // can come from there.
    const BOOL wasDisabled = !m_hWnd->isEnabled();
    m_hWnd->setEnabled(bEnable != FALSE);
    return wasDisabled;
}

BOOL CWnd::IsWindowEnabled() const {
    return m_hWnd && m_hWnd->isEnabled();
}

void CWnd::SetWindowText(const CString& text) {
    if (WindowImpl* impl = m_hWnd ? GetWindowImpl(m_hWnd) : nullptr) impl->SetText(text);
}

void CWnd::GetWindowText(CString& text) const {
    const WindowImpl* impl = m_hWnd ? GetWindowImpl(m_hWnd) : nullptr;
    text = impl ? impl->GetText() : CString();
}

CWnd* CWnd::SetFocus() {
    CWnd* previous = GetFocus();
    if (m_hWnd) m_hWnd->setFocus(Qt::OtherFocusReason);
    return previous;
}

// Climbs from the focused widget to the nearest one with a WindowImpl, since the focus may sit on
// an inner part that has none.
CWnd* CWnd::GetFocus() {
    for (QWidget* widget = QApplication::focusWidget(); widget; widget = widget->parentWidget())
        if (GetWindowImpl(widget)) return FromHandle(widget);
    return nullptr;
}

HICON CWnd::SetIcon(HICON hIcon, BOOL bBigIcon) {
    WindowImpl* impl = m_hWnd ? GetWindowImpl(m_hWnd) : nullptr;
    if (!impl) return nullptr;
    HICON& slot = bBigIcon ? impl->m_hIconBig : impl->m_hIconSmall;
    const HICON previous = slot;
    slot = hIcon;
    // The toolkit keeps one icon per window and picks the size it needs from it.
    const HICON shown = impl->m_hIconBig ? impl->m_hIconBig : impl->m_hIconSmall;
    m_hWnd->setWindowIcon(shown ? shown->icon : QIcon());
    return previous;
}

CMenu* CWnd::GetSystemMenu(BOOL bRevert) const {
    WindowImpl* impl = m_hWnd ? GetWindowImpl(m_hWnd) : nullptr;
    if (!impl || !(impl->m_dwStyle & WS_SYSMENU)) return nullptr;
    if (bRevert) {
        // Pointers returned earlier die here; the next call with FALSE builds a fresh menu from
        // the style.
        impl->m_pSystemMenu.reset();
        return nullptr;
    }
    if (!impl->m_pSystemMenu) {
        impl->m_pSystemMenu = std::make_unique<CMenu>();
        FillSystemMenu(*impl->m_pSystemMenu, impl->m_dwStyle);
    }
    return impl->m_pSystemMenu.get();
}

BOOL CWnd::IsIconic() const {
    return m_hWnd && m_hWnd->isMinimized();
}

void CWnd::GetClientRect(CRect* rect) const {
    *rect = m_hWnd ? CRect(0, 0, m_hWnd->width(), m_hWnd->height()) : CRect();
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return SendMessageW(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::UpdateData(BOOL bSaveAndValidate) {
    CDataExchange dx(this, bSaveAndValidate);
    // Kept so that an exchange started within another window's exchange gives the lockout back to
    // the outer one.
    const HWND previousLockout = g_lockoutNotifyWindow;
    g_lockoutNotifyWindow = m_hWnd;
    BOOL ok = FALSE;
    try {
        DoDataExchange(&dx);
        ok = !dx.HasFailed();
    } catch (const std::exception&) {
        AfxMessageBox(AFX_IDS_INTERNAL_ERROR, MB_ICONEXCLAMATION);
    }
    g_lockoutNotifyWindow = previousLockout;
    return ok;
}

void CWnd::DoDataExchange(CDataExchange*) {}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // A handler may send this window another message. If the handler for A sends B,
    // m_currentMessage is B during the inner call and A again after it, so a later Default() still
    // passes on A.
    const Message outer = m_currentMessage;
    m_currentMessage = {message, wParam, lParam};
    LRESULT result = 0;
    if (!OnWndMsg(message, wParam, lParam, &result))
        result = DefWindowProc(message, wParam, lParam);
    m_currentMessage = outer;
    return result;
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    if (message == WM_COMMAND) {
        *pResult = 0;
        return OnCommand(wParam, lParam);
    }
    const MessageMapEntry* entry = FindMessageEntry(message, 0, 0);
    if (!entry) return FALSE;
    *pResult = entry->handler(*this, wParam, lParam);
    return TRUE;
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
    // A notification from a control (lParam is its window) while this window exchanges data
    // comes from the exchange itself, not from the user.
    if (lParam != 0 && m_hWnd && g_lockoutNotifyWindow == m_hWnd) return TRUE;
    // wParam holds the code above the id, as NotifyParent packs it: id 1000 with code 5 arrives as
    // 0x000503E8 and is looked up as 5, 1000.
    const MessageMapEntry* entry = FindMessageEntry(WM_COMMAND, HIWORD(wParam), LOWORD(wParam));
    if (!entry) return FALSE;
    entry->handler(*this, wParam, lParam);
    return TRUE;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    return m_hWnd ? CallWindowImpl(m_hWnd, message, wParam, lParam) : 0;
}

LRESULT CWnd::Default() {
    return DefWindowProc(m_currentMessage.message, m_currentMessage.wParam,
                         m_currentMessage.lParam);
}

// The arguments go unused because Default() takes the message as it arrived from m_currentMessage.
void CWnd::OnSysCommand(UINT, LPARAM) {
    Default();
}

LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!window) return 0;
    // Only the permanent map is asked, so a temporary object's WindowProc does not run for
    // messages sent here.
    if (CWnd* wnd = CWnd::FromHandlePermanent(window))
        return wnd->WindowProc(message, wParam, lParam);
    return CallWindowImpl(window, message, wParam, lParam);
}
