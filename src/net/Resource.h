#pragma once
// The numbers of the server core's texts. The program's string table (ui) holds the texts, so
// that they are found by number like every other text of the program.

#include "platform/base/WinTypes.h"

inline constexpr UINT IDS_CLIENT_REQUEST_CONNECTION = 130;
