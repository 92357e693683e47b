#pragma once
// A dialog template as data: the window's caption, styles, position and size in dialog units and
// font, and its controls in order (which is also their tab order). Dialog units are a quarter of
// the dialog font's average character width across and an eighth of its height down.

#include <span>
#include <string_view>

#include "platform/base/WinUser.h"

// Window classes of the controls a template can hold.
inline constexpr std::u16string_view WC_BUTTON = u"Button";
inline constexpr std::u16string_view WC_EDIT = u"Edit";
inline constexpr std::u16string_view WC_STATIC = u"Static";
inline constexpr std::u16string_view WC_IPADDRESS = u"SysIPAddress32";

struct DialogItemTemplate {
    int id;
    std::u16string_view windowClass;
    std::u16string_view text;
    UINT textResource;  // an icon resource given by number in place of a text; 0: none
    short x;
    short y;
    short cx;
    short cy;
    DWORD style;
    DWORD exStyle;
    // What a screen reader calls the control; empty: its text without the access-key marks.
    std::u16string_view accessibleName;
};

struct DialogTemplate {
    DWORD style;
    DWORD exStyle;
    short x;  // 0, 0: centred, on the screen or over the owner
    short y;
    short cx;
    short cy;
    std::u16string_view caption;
    std::u16string_view fontName;
    WORD pointSize;
    WORD weight;  // 0: the font's normal weight
    bool italic;
    BYTE charSet;
    std::span<const DialogItemTemplate> items;
};
