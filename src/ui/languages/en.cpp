// English. A new language is one more file like this one, named as a locale names the language
// ("de.cpp", "pt_BR.cpp"), with every string of the program's table (ui/Strings.cpp) and of
// the layer's (platform/base/PlatformText.cpp).

#include "platform/base/PlatformText.h"
#include "ui/Resource.h"

namespace {

constexpr StringResource kStrings[] = {
    // The main window and its system menu.
    {IDS_TARNWICK, u"Tarnwick"},
    {IDS_SERVER_ADDRESS, u"Server address"},
    {IDS_PORT, u"Port"},
    {IDS_START_SERVER, u"Start Server"},
    {IDS_STOP_SERVER, u"Stop Server"},
    {IDS_RECEIVED, u"Received"},
    {IDS_CANCEL, u"Cancel"},
    {IDS_ABOUT_MENU, u"&About Tarnwick..."},
    // The About box.
    {IDS_ABOUT_CAPTION, u"About Tarnwick"},
    {IDS_ABOUT_VERSION, u"Tarnwick, Version 1.0"},
    {IDS_ABOUT_COPYRIGHT, u"Copyright (C) 2026 Tarnwick"},
    {IDS_ABOUT_OK, u"OK"},
    // Messages. The server's own four are English in every language.
    {IDS_PORT_OUT_OF_RANGE, u"Please enter an integer between 1 and 65535."},
    {IDS_CLIENT_REQUEST_CONNECTION, u"Client Request Connection"},
    {IDS_SOCKETS_FAILED, u"Failed to Initialize Sockets"},
    {IDS_CREATE_FAILED, u"Failed to create"},
    {IDS_LISTEN_FAILED, u"Failed"},
    {IDS_SOCKETS_INIT_FAILED, u"Socket initialization failed."},
    {IDS_ALREADY_RUNNING, u"Tarnwick is already running."},
    // Said to a screen reader.
    {IDS_NEW_RECORDS, u"%1 new records: "},
    {IDS_LISTENING_ON, u"Listening on %1 port %2"},
    {IDS_SERVER_STOPPED, u"Server stopped"},
    {IDS_RECORDS_COUNT, u"%1 new records"},
    {IDS_RECORDS_UTF8, u"%1 new records, not UTF-16LE text but UTF-8 or ASCII"},
    {IDS_RECORDS_UTF16BE, u"%1 new records, not UTF-16LE text but UTF-16BE or a byte off"},
    {IDS_RECORDS_ONE_UNIT, u"%1 new records, not UTF-16LE text but one character over and over"},
    // The layer's texts.
    {PlatformTextId::Ok, u"OK"},
    {PlatformTextId::Minimize, u"Mi&nimize"},
    {PlatformTextId::Close, u"&Close\tAlt+F4"},
    {PlatformTextId::Copy, u"&Copy"},
    {PlatformTextId::SelectAll, u"Select &All"},
    {PlatformTextId::AddressField, u"Field %d"},
    {PlatformTextId::HelpFailed, u"Failed to launch help."},
    {PlatformTextId::InternalError, u"An internal application error has occurred."},
    {PlatformTextId::EnterPositiveInteger, u"Please enter a positive integer."},
    {PlatformTextId::NoWindowSystem,
     u"Cannot open a window: no usable window system was found. On a Wayland desktop, install the "
     u"qt6-wayland package."},
    {PlatformTextId::LongLine, u"This line has %1 characters"},
};

}  // namespace

extern const LanguageResource kLanguage_en;
const LanguageResource kLanguage_en{"en", kStrings};
