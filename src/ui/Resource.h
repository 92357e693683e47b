#pragma once
// The numbers of the program's resources and of the controls and commands of its dialogs.

#include "platform/base/WinTypes.h"

inline constexpr UINT IDD_ABOUT_DIALOG = 100;
inline constexpr UINT IDS_ABOUT_MENU = 101;
inline constexpr UINT IDD_MAIN_DIALOG = 102;
inline constexpr UINT IDS_SOCKETS_INIT_FAILED = 103;
inline constexpr UINT IDI_MAIN_ICON = 128;

inline constexpr int IDC_SERVER_ADDRESS = 1000;
inline constexpr int IDC_PORT = 1001;
inline constexpr int IDC_START_SERVER = 1002;
inline constexpr int IDC_RECEIVED_TEXT = 1003;
inline constexpr int IDC_STOP_SERVER = 1005;

// The About item of the main window's system menu; system commands use the four low bits.
inline constexpr UINT IDM_ABOUT = 0x0010;
