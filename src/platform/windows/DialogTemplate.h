#pragma once
// A dialog template as data: the window's caption, styles, position and size in dialog units and
// font, and its controls in order (which is also their tab order). Dialog units are a quarter of
// the dialog font's average character width across and an eighth of its height down. Texts are
// given by their string numbers, so that the same layout shows in every language.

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
    UINT text;          // the string resource of the control's text; 0: none
    UINT textResource;  // an icon resource given by number in place of a text; 0: none
    short x;
    short y;
    short cx;
    short cy;
    DWORD style;
    DWORD exStyle;
    // The string resource of what a screen reader calls the control; 0: its text without the
    // access-key marks.
    UINT accessibleName;
};

struct DialogTemplate {
    DWORD style;
    DWORD exStyle;
    short x;  // 0, 0: centred, on the screen or over the owner
    short y;
    short cx;
    short cy;
    UINT caption;  // a string resource; 0: none
    std::u16string_view fontName;
    WORD pointSize;
    WORD weight;  // 0: the font's normal weight
    bool italic;
    BYTE charSet;
    std::span<const DialogItemTemplate> items;
};
