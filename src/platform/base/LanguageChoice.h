#pragma once
// Which language the user reads, from the locale variables as gettext reads them, and which of a
// program's languages that picks. Languages are named as locales name them: "en", "zh_CN".

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Reads one environment variable; nullptr when it is not set.
using EnvironmentLookup = std::function<const char*(const char*)>;

// The user's languages, most wanted first. The locale is the first of LC_ALL, LC_MESSAGES and
// LANG that is set and not empty. Under the C or POSIX locale (also "C.UTF-8") or none: no
// languages at all, LANGUAGE included. Otherwise the entries of LANGUAGE (separated by colons,
// empty ones skipped) when it has any, else the locale.
std::vector<std::string> UserLanguages(const EnvironmentLookup& getenv);

// The language that `userLanguages` picks among the program's own language `own` and its
// `others`: the first of the user's languages that the program has, with the same territory
// where it has that ("pt_BR"), else the same language ("zh_TW" picks "zh_CN"); codeset and
// modifier do not count ("en@quot" is English). No user languages: `own`. None the program has:
// English when it has that, since a user who does not read the program's own language is likely
// to read English, else `own`.
std::string_view ChooseLanguage(const std::vector<std::string>& userLanguages, std::string_view own,
                                std::span<const std::string_view> others);
