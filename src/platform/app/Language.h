#pragma once
// The language the program speaks, chosen once at start-up.

#include <string_view>

#include "platform/base/LanguageChoice.h"

// Switches the strings of the program's resources (SetResourceLanguage) alone to the language that
// the user's locale variables pick among the module's languages (see ChooseLanguage). Needs no
// toolkit, so that what is said before the toolkit runs (that it cannot start) is in that
// language too. Returns the language chosen, empty without resources.
std::string_view LoadResourceLanguage(const EnvironmentLookup& getenv);
// Switches the strings of the program's resources (SetResourceLanguage) to the language that
// the user's locale variables pick among the module's languages (see ChooseLanguage), and the
// toolkit's own texts, such as the edit menu of a text field, to the same language where the
// toolkit's translations for it are installed; the toolkit's own language is English. Needs the
// toolkit started; a second call replaces what the first chose. Returns the language chosen,
// empty without resources.
std::string_view LoadLanguage(const EnvironmentLookup& getenv);
