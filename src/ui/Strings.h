#pragma once
// The program's string table in its own language, Simplified Chinese; ui/languages/ holds the
// same table in other languages (ui/Languages.h). Both need nothing but the standard library, so
// a program without windows can show the same texts.

#include <span>

#include "platform/base/ResourceModule.h"

// The language of TarnwickStrings(), as a locale names it.
inline constexpr std::string_view kTarnwickLanguage = "zh_CN";

std::span<const StringResource> TarnwickStrings();
