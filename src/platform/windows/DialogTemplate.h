#pragma once
// A dialog template as data: the window's caption, styles, position and size in dialog units and
// font, and its controls in order (which is also their tab order). Dialog units are a quarter of
// the dialog font's average character width across and an eighth of its height down. Texts are
// given by their string numbers, so that the same layout shows in every language. Styles keep
// the bit values the templates were drawn up with.

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/base/DialogResults.h"

// The kinds of control a template can hold.
enum class ControlKind { Button, Edit, Static, Address, Unknown };

// The id of a control that is never addressed.
inline constexpr int IDC_STATIC = -1;

// Window styles.
inline constexpr std::uint32_t WS_POPUP = 0x80000000;
inline constexpr std::uint32_t WS_CHILD = 0x40000000;
inline constexpr std::uint32_t WS_VISIBLE = 0x10000000;
inline constexpr std::uint32_t WS_DISABLED = 0x08000000;
inline constexpr std::uint32_t WS_CAPTION = 0x00C00000;
inline constexpr std::uint32_t WS_BORDER = 0x00800000;
inline constexpr std::uint32_t WS_VSCROLL = 0x00200000;
inline constexpr std::uint32_t WS_HSCROLL = 0x00100000;
inline constexpr std::uint32_t WS_SYSMENU = 0x00080000;
inline constexpr std::uint32_t WS_THICKFRAME = 0x00040000;
inline constexpr std::uint32_t WS_GROUP = 0x00020000;
inline constexpr std::uint32_t WS_TABSTOP = 0x00010000;
inline constexpr std::uint32_t WS_MINIMIZEBOX = 0x00020000;
inline constexpr std::uint32_t WS_MAXIMIZEBOX = 0x00010000;
inline constexpr std::uint32_t WS_EX_APPWINDOW = 0x00040000;

// Dialog styles.
inline constexpr std::uint32_t DS_SYSMODAL = 0x0002;
inline constexpr std::uint32_t DS_3DLOOK = 0x0004;
inline constexpr std::uint32_t DS_FIXEDSYS = 0x0008;
inline constexpr std::uint32_t DS_SETFONT = 0x0040;
inline constexpr std::uint32_t DS_MODALFRAME = 0x0080;
inline constexpr std::uint32_t DS_CENTER = 0x0800;

// Control styles.
inline constexpr std::uint32_t BS_PUSHBUTTON = 0x0000;
inline constexpr std::uint32_t BS_DEFPUSHBUTTON = 0x0001;
inline constexpr std::uint32_t BS_TYPEMASK = 0x000F;
inline constexpr std::uint32_t ES_MULTILINE = 0x0004;
inline constexpr std::uint32_t ES_AUTOVSCROLL = 0x0040;
inline constexpr std::uint32_t ES_AUTOHSCROLL = 0x0080;
inline constexpr std::uint32_t ES_READONLY = 0x0800;
inline constexpr std::uint32_t SS_LEFT = 0x0000;
inline constexpr std::uint32_t SS_ICON = 0x0003;
inline constexpr std::uint32_t SS_TYPEMASK = 0x001F;
inline constexpr std::uint32_t SS_NOPREFIX = 0x0080;

struct DialogItemTemplate {
    int id;
    ControlKind kind;
    unsigned text;          // the string resource of the control's text; 0: none
    unsigned textResource;  // an icon resource given by number in place of a text; 0: none
    short x;
    short y;
    short cx;
    short cy;
    std::uint32_t style;
    std::uint32_t exStyle;
    // The string resource of what a screen reader calls the control; 0: its text without the
    // access-key marks.
    unsigned accessibleName;
};

struct DialogTemplate {
    std::uint32_t style;
    std::uint32_t exStyle;
    short x;  // 0, 0: centred, on the screen or over the owner
    short y;
    short cx;
    short cy;
    unsigned caption;  // a string resource; 0: none
    std::u16string_view fontName;
    std::uint16_t pointSize;
    std::uint16_t weight;  // 0: the font's normal weight
    bool italic;
    std::uint8_t charSet;
    std::span<const DialogItemTemplate> items;
};
