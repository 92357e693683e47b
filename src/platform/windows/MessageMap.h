#pragma once
// Message maps: each class that handles messages has a static table of entries, chained to its
// base's table. Dispatch walks from the most derived table to the base ones and calls the first
// entry that matches. An entry is built from a handler with one of the functions below, e.g.
//   OnWmPaint<&CMyDlg::OnPaint>()   or   OnBnClicked<&CMyDlg::OnGo>(IDC_GO).

#include <span>

#include "platform/base/WinUser.h"

class CCmdTarget;

// Calls the handler of an entry on `target` with the message's arguments.
using MessageHandler = LRESULT (*)(CCmdTarget& target, WPARAM wParam, LPARAM lParam);

struct MessageMapEntry {
    UINT message;  // WM_*; WM_COMMAND for commands and control notifications
    UINT code;     // for WM_COMMAND: the notification code (BN_CLICKED for plain commands)
    UINT id;       // for WM_COMMAND: the command or control id
    MessageHandler handler;
};

struct MessageMap {
    const MessageMap* (*baseMap)();  // nullptr at the root
    std::span<const MessageMapEntry> entries;
};

namespace message_map_detail {

template <class Member>
struct ClassOf;
template <class C, class R, class... A>
struct ClassOf<R (C::*)(A...)> {
    using Type = C;
};
template <auto Handler>
using HandlerClass = typename ClassOf<decltype(Handler)>::Type;

template <auto Handler>
auto& Target(CCmdTarget& target) {
    return static_cast<HandlerClass<Handler>&>(target);
}

}  // namespace message_map_detail

// WM_SYSCOMMAND -> void Handler(UINT nID, LPARAM lParam)
template <auto Handler>
constexpr MessageMapEntry OnWmSysCommand() {
    return {WM_SYSCOMMAND, 0, 0, [](CCmdTarget& target, WPARAM wParam, LPARAM lParam) -> LRESULT {
                (message_map_detail::Target<Handler>(target).*Handler)(static_cast<UINT>(wParam),
                                                                       lParam);
                return 0;
            }};
}

// WM_PAINT -> void Handler()
template <auto Handler>
constexpr MessageMapEntry OnWmPaint() {
    return {WM_PAINT, 0, 0, [](CCmdTarget& target, WPARAM, LPARAM) -> LRESULT {
                (message_map_detail::Target<Handler>(target).*Handler)();
                return 0;
            }};
}

// WM_QUERYDRAGICON -> HCURSOR Handler()
template <auto Handler>
constexpr MessageMapEntry OnWmQueryDragIcon() {
    return {WM_QUERYDRAGICON, 0, 0, [](CCmdTarget& target, WPARAM, LPARAM) -> LRESULT {
                return reinterpret_cast<LRESULT>(
                    (message_map_detail::Target<Handler>(target).*Handler)());
            }};
}

// WM_COMMAND with `code` from control or command `id` -> void Handler()
template <auto Handler>
constexpr MessageMapEntry OnControlNotify(UINT code, UINT id) {
    return {WM_COMMAND, code, id, [](CCmdTarget& target, WPARAM, LPARAM) -> LRESULT {
                (message_map_detail::Target<Handler>(target).*Handler)();
                return 0;
            }};
}

// A command (menu, accelerator, Enter/Esc) or a button click with `id` -> void Handler()
template <auto Handler>
constexpr MessageMapEntry OnCommandId(UINT id) {
    return OnControlNotify<Handler>(BN_CLICKED, id);
}
template <auto Handler>
constexpr MessageMapEntry OnBnClicked(UINT id) {
    return OnControlNotify<Handler>(BN_CLICKED, id);
}
template <auto Handler>
constexpr MessageMapEntry OnEnChange(UINT id) {
    return OnControlNotify<Handler>(EN_CHANGE, id);
}
