/*
 * Keeps one process-wide table from widget to WindowImpl, which owns the records and drops each
 * when its widget is destroyed. Messages reach a record's Proc through CallWindowImpl, while
 * NotifyParent sends a control's notification the other way, up to its parent.
 */
#include "platform/windows/WindowImpl.h"

#include <QObject>
#include <QWidget>
#include <unordered_map>

#include "platform/windows/Menu.h"
#include "platform/windows/Wnd.h"

namespace {

std::unordered_map<const QWidget*, std::unique_ptr<WindowImpl>>& Impls() {
    static std::unordered_map<const QWidget*, std::unique_ptr<WindowImpl>> impls;
    return impls;
}

}  // namespace

WindowImpl::WindowImpl(int id, DWORD style, DWORD exStyle)
    : m_nID(id), m_dwStyle(style), m_dwExStyle(exStyle) {}

WindowImpl::~WindowImpl() = default;

LRESULT WindowImpl::Proc(HWND, UINT, WPARAM, LPARAM) {
    return 0;
}

void SetWindowImpl(HWND window, std::unique_ptr<WindowImpl> impl) {
    auto& impls = Impls();
    // Asked before operator[] creates the entry: replacing a record must not connect a second
    // time. The lambda uses the pointer only as a key, since the widget's own part is gone by
    // then.
    const bool known = impls.contains(window);
    impls[window] = std::move(impl);
    if (!known) QObject::connect(window, &QObject::destroyed, [window] { Impls().erase(window); });
}

WindowImpl* GetWindowImpl(const QWidget* window) {
    const auto& impls = Impls();
    const auto found = impls.find(window);
    return found == impls.end() ? nullptr : found->second.get();
}

LRESULT CallWindowImpl(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowImpl* impl = GetWindowImpl(window);
    return impl ? impl->Proc(window, message, wParam, lParam) : 0;
}

void NotifyParent(HWND control, UINT code) {
    const WindowImpl* impl = GetWindowImpl(control);
    if (!impl || !control->parentWidget()) return;
    SendMessageW(control->parentWidget(), WM_COMMAND,
                 MAKEWPARAM(static_cast<WORD>(impl->m_nID), static_cast<WORD>(code)),
                 reinterpret_cast<LPARAM>(control));
}
