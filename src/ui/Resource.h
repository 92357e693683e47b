#pragma once
// The numbers of the program's resources and of the controls and commands of its dialogs.

#include "platform/base/DialogResults.h"

inline constexpr unsigned IDD_ABOUT_DIALOG = 100;
inline constexpr unsigned IDD_MAIN_DIALOG = 102;
inline constexpr unsigned IDI_MAIN_ICON = 128;

// Strings.
inline constexpr unsigned IDS_ABOUT_MENU = 101;
inline constexpr unsigned IDS_SOCKETS_INIT_FAILED = 103;
inline constexpr unsigned IDS_TARNWICK =
    110;  // the program's name: main window caption, About icon
inline constexpr unsigned IDS_CANCEL = 111;
inline constexpr unsigned IDS_SERVER_ADDRESS = 112;
inline constexpr unsigned IDS_PORT = 113;
inline constexpr unsigned IDS_START_SERVER = 114;
inline constexpr unsigned IDS_RECEIVED = 115;
inline constexpr unsigned IDS_STOP_SERVER = 116;
inline constexpr unsigned IDS_ABOUT_CAPTION = 120;
inline constexpr unsigned IDS_ABOUT_VERSION = 121;
inline constexpr unsigned IDS_ABOUT_COPYRIGHT = 122;
inline constexpr unsigned IDS_ABOUT_OK = 123;
inline constexpr unsigned IDS_CLIENT_REQUEST_CONNECTION = 130;
inline constexpr unsigned IDS_PORT_OUT_OF_RANGE = 131;
inline constexpr unsigned IDS_SOCKETS_FAILED = 132;
inline constexpr unsigned IDS_CREATE_FAILED = 133;
inline constexpr unsigned IDS_LISTEN_FAILED = 134;
inline constexpr unsigned IDS_ALREADY_RUNNING = 140;
// What the window says to a screen reader.
inline constexpr unsigned IDS_NEW_RECORDS = 141;
inline constexpr unsigned IDS_LISTENING_ON = 142;
inline constexpr unsigned IDS_SERVER_STOPPED = 143;
inline constexpr unsigned IDS_RECORDS_COUNT = 144;
// Records whose newest bytes are not UTF-16LE text: what they look like instead.
inline constexpr unsigned IDS_RECORDS_UTF8 = 150;
inline constexpr unsigned IDS_RECORDS_UTF16BE = 151;
inline constexpr unsigned IDS_RECORDS_ONE_UNIT = 152;

inline constexpr int IDC_SERVER_ADDRESS = 1000;
inline constexpr int IDC_PORT = 1001;
inline constexpr int IDC_START_SERVER = 1002;
inline constexpr int IDC_RECEIVED_TEXT = 1003;
inline constexpr int IDC_STOP_SERVER = 1005;

// The About item of the main window's system menu; system commands use the four low bits.
inline constexpr int IDM_ABOUT = 0x0010;
