/*
 * Works out a user's language wishes from environment variables and matches them against a
 * program's languages. UserLanguages yields an ordered list, and ChooseLanguage walks it until one
 * entry fits. Both read locale names through Parse, so letter case, codeset and modifier make no
 * difference.
 */
#include "platform/base/LanguageChoice.h"

#include <algorithm>
#include <cctype>

namespace {

// A locale name's language and territory, lower case, without codeset and modifier.
struct LocaleName {
    std::string language;
    std::string territory;
};

std::string Lower(std::string_view text) {
    std::string lower(text);
    // std::tolower is undefined for negative values other than EOF, so the lambda takes its
    // character as unsigned.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// "pt_BR.UTF-8" is cut at the first '.' or '@' to "pt_BR" and gives {"pt", "br"}; "en" gives
// {"en", ""}.
LocaleName Parse(std::string_view name) {
    name = name.substr(0, name.find_first_of(".@"));
    const std::size_t underscore = name.find('_');
    if (underscore == std::string_view::npos) return {Lower(name), {}};
    return {Lower(name.substr(0, underscore)), Lower(name.substr(underscore + 1))};
}

bool IsCLocale(std::string_view name) {
    const std::string language = Parse(name).language;
    return language == "c" || language == "posix";
}

std::vector<std::string> SplitColons(std::string_view list) {
    std::vector<std::string> entries;
    while (!list.empty()) {
        const std::size_t colon = list.find(':');
        const std::string_view entry = list.substr(0, colon);
        if (!entry.empty()) entries.emplace_back(entry);
        if (colon == std::string_view::npos) break;
        list.remove_prefix(colon + 1);
    }
    return entries;
}

}  // namespace

std::vector<std::string> UserLanguages(const EnvironmentLookup& getenv) {
    std::string_view locale;
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = getenv(variable);
        if (value && *value) {
            locale = value;
            break;
        }
    }
    if (locale.empty() || IsCLocale(locale)) return {};
    const char* language = getenv("LANGUAGE");
    std::vector<std::string> languages = SplitColons(language ? language : "");
    if (languages.empty()) languages.emplace_back(locale);
    return languages;
}

std::string_view ChooseLanguage(const std::vector<std::string>& userLanguages, std::string_view own,
                                std::span<const std::string_view> others) {
    if (userLanguages.empty()) return own;
    // `own` comes first, so it wins when several of the program's languages fit a wish equally
    // well. The vector holds views, so the result refers to the caller's text, not to a local
    // copy.
    std::vector<std::string_view> all{own};
    all.insert(all.end(), others.begin(), others.end());
    // Both tests run for one wish before the next is tried: with "zh_TW" then "en_US", a program
    // that has "zh_CN" and "en_US" gets "zh_CN", though the second wish fits exactly.
    for (const std::string& wanted : userLanguages) {
        const LocaleName user = Parse(wanted);
        const auto sameLanguage = [&](std::string_view name) {
            return Parse(name).language == user.language;
        };
        const auto sameTerritory = [&](std::string_view name) {
            return sameLanguage(name) && Parse(name).territory == user.territory;
        };
        if (const auto found = std::find_if(all.begin(), all.end(), sameTerritory);
            found != all.end())
            return *found;
        if (const auto found = std::find_if(all.begin(), all.end(), sameLanguage);
            found != all.end())
            return *found;
    }
    const auto english = std::find_if(
        all.begin(), all.end(), [](std::string_view name) { return Parse(name).language == "en"; });
    return english != all.end() ? *english : own;
}
