#pragma once
// The numbers of the layer's own texts: the words of its message boxes, menus and controls. They
// are strings like the program's, so a language resource of the program replaces them too; the
// layer's table holds them in the program's default language.

#include <span>

#include "platform/base/ResourceModule.h"

// Plain numbers in a struct of their own, so that they are always named with it and still sit in
// the same tables as the program's ids. From 0xF100 up, clear of the program's numbers; the help
// failure's is 61703.
struct PlatformTextId {
    enum : unsigned {
        Ok = 0xF100,                    // the button of a message box
        Minimize = 0xF101,              // system menu
        Close = 0xF102,                 // system menu, with its shortcut
        Copy = 0xF103,                  // received-text box menu
        SelectAll = 0xF104,             // received-text box menu
        AddressField = 0xF105,          // "%d": the field's number, 1 to 4
        HelpFailed = 0xF107,            // 61703
        InternalError = 0xF108,         // data exchange that failed
        EnterPositiveInteger = 0xF109,  // data exchange of a number
        NoWindowSystem = 0xF10A,        // desktop notice, no window
        LongLine = 0xF10B,              // "%1": a long line's length, for a screen reader
    };
};

// The layer's texts in the program's default language (Simplified Chinese).
std::span<const StringResource> PlatformStrings();
