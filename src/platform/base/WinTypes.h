#pragma once
// The scalar types and constants that the socket layer and the server core are written against.
// They are constants and aliases, never macros, so they cannot leak into other headers.

#include <cstdint>

#include "platform/base/DialogResults.h"

using BOOL = int;
inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;

using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = unsigned int;

// Message-box types.
inline constexpr UINT MB_OK = 0x00000000;
inline constexpr UINT MB_ICONMASK = 0x000000F0;
inline constexpr UINT MB_ICONEXCLAMATION = 0x00000030;
inline constexpr UINT MB_ICONINFORMATION = 0x00000040;
