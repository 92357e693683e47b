#pragma once
// The numbers of the layer's own texts: the words of its message boxes, menus and controls. They
// are strings like the program's, so a language resource of the program replaces them too; the
// layer's table holds them in the program's default language.

#include <span>

#include "platform/base/ResourceModule.h"

// From 0xF100 up, clear of the program's numbers; the help command's is 61703.
inline constexpr UINT AFX_IDS_OK = 0xF100;                      // the button of a message box
inline constexpr UINT AFX_IDS_MINIMIZE = 0xF101;                // system menu
inline constexpr UINT AFX_IDS_CLOSE = 0xF102;                   // system menu, with its shortcut
inline constexpr UINT AFX_IDS_COPY = 0xF103;                    // received-text box menu
inline constexpr UINT AFX_IDS_SELECT_ALL = 0xF104;              // received-text box menu
inline constexpr UINT AFX_IDS_ADDRESS_FIELD = 0xF105;           // "%d": the field's number, 1 to 4
inline constexpr UINT AFX_IDS_HELP_FAILED = 0xF107;             // 61703
inline constexpr UINT AFX_IDS_INTERNAL_ERROR = 0xF108;          // data exchange, UpdateData
inline constexpr UINT AFX_IDS_ENTER_POSITIVE_INTEGER = 0xF109;  // DDX_Text of a number
inline constexpr UINT AFX_IDS_NO_WINDOW_SYSTEM = 0xF10A;        // desktop notice, no window

// The layer's texts in the program's default language (Simplified Chinese).
std::span<const StringResource> PlatformStrings();
