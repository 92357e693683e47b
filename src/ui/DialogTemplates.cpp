#include "ui/DialogTemplates.h"

#include "ui/Resource.h"

namespace {

constexpr std::u16string_view kDialogFont = u"MS Shell Dlg";
constexpr std::uint16_t kDialogFontPoints = 9;
constexpr std::uint8_t kDefaultCharSet = 1;

constexpr std::uint32_t kTabStop = WS_CHILD | WS_VISIBLE | WS_TABSTOP;

// In template order, which is the tab order. No control has the id IDOK, and no button is a
// default push button, so Enter outside a button asks for IDOK.
constexpr DialogItemTemplate kMainItems[] = {
    // id, kind, text, icon, x, y, cx, cy, style, extended style, accessible name (texts by
    // their string numbers)
    {IDCANCEL, ControlKind::Button, IDS_CANCEL, 0, 246, 138, 50, 14, kTabStop | BS_PUSHBUTTON, 0,
     0},
    {IDC_SERVER_ADDRESS, ControlKind::Address, 0, 0, 6, 6, 100, 15, kTabStop, 0,
     IDS_SERVER_ADDRESS},
    {IDC_PORT, ControlKind::Edit, 0, 0, 114, 6, 40, 14, kTabStop | WS_BORDER | ES_AUTOHSCROLL, 0,
     IDS_PORT},
    {IDC_START_SERVER, ControlKind::Button, IDS_START_SERVER, 0, 162, 6, 60, 14,
     kTabStop | BS_PUSHBUTTON, 0, 0},
    {IDC_RECEIVED_TEXT, ControlKind::Edit, 0, 0, 6, 30, 288, 102,
     kTabStop | WS_BORDER | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_AUTOVSCROLL |
         ES_AUTOHSCROLL | ES_READONLY,
     0, IDS_RECEIVED},
    {IDC_STOP_SERVER, ControlKind::Button, IDS_STOP_SERVER, 0, 228, 6, 60, 14,
     kTabStop | WS_DISABLED | BS_PUSHBUTTON, 0, 0},
};

constexpr DialogItemTemplate kAboutItems[] = {
    {IDC_STATIC, ControlKind::Static, 0, IDI_MAIN_ICON, 14, 14, 21, 20,
     WS_CHILD | WS_VISIBLE | SS_ICON, 0, IDS_TARNWICK},
    // SS_NOPREFIX shows an ampersand as it is.
    {IDC_STATIC, ControlKind::Static, IDS_ABOUT_VERSION, 0, 42, 14, 114, 8,
     WS_CHILD | WS_VISIBLE | WS_GROUP | SS_LEFT | SS_NOPREFIX, 0, 0},
    {IDC_STATIC, ControlKind::Static, IDS_ABOUT_COPYRIGHT, 0, 42, 26, 114, 8,
     WS_CHILD | WS_VISIBLE | WS_GROUP | SS_LEFT, 0, 0},
    {IDOK, ControlKind::Button, IDS_ABOUT_OK, 0, 113, 41, 50, 14,
     WS_CHILD | WS_VISIBLE | WS_GROUP | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 0},
};

}  // namespace

// Neither resizable nor maximisable; minimisable; on top of other windows; centred (0, 0).
const DialogTemplate kMainDialogTemplate{
    WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | DS_MODALFRAME | DS_SETFONT |
        DS_FIXEDSYS | DS_3DLOOK | DS_SYSMODAL,
    WS_EX_APPWINDOW,
    0,
    0,
    299,
    158,
    IDS_TARNWICK,
    kDialogFont,
    kDialogFontPoints,
    0,
    false,
    kDefaultCharSet,
    kMainItems,
};

// Centred over its owner (0, 0); shown by DoModal.
const DialogTemplate kAboutDialogTemplate{
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_FIXEDSYS,
    0,
    0,
    0,
    170,
    62,
    IDS_ABOUT_CAPTION,
    kDialogFont,
    kDialogFontPoints,
    0,
    false,
    kDefaultCharSet,
    kAboutItems,
};
