#pragma once
// The program's texts in languages other than its own: one file each in ui/languages/, every
// file there listed by the build.

#include <span>

#include "platform/base/ResourceModule.h"

std::span<const LanguageResource* const> TarnwickLanguages();
