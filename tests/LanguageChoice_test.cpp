// Which language the program speaks for the locale variables a desktop sets.

#include "platform/base/LanguageChoice.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "ui/Resources.h"

namespace {

using Environment = std::map<std::string, std::string>;

EnvironmentLookup LookupIn(const Environment& environment) {
    return [&environment](const char* name) -> const char* {
        const auto found = environment.find(name);
        return found == environment.end() ? nullptr : found->second.c_str();
    };
}

// The program's languages, as its resources list them.
std::string ProgramLanguageFor(const Environment& environment) {
    const ResourceModule& module = TarnwickResources();
    std::vector<std::string_view> others;
    for (const LanguageResource* language : module.languages) others.push_back(language->name);
    return std::string(
        ChooseLanguage(UserLanguages(LookupIn(environment)), module.language, others));
}

TEST(LanguageChoiceTest, TheProgramSpeaksTheLanguageTheLocaleVariablesPick) {
    const std::string chinese = "zh_CN";
    const std::string english = "en";
    struct Case {
        Environment environment;
        std::string language;
    };
    const Case cases[] = {
        {{}, chinese},
        {{{"LANG", "en_US.UTF-8"}}, english},
        {{{"LANG", "de_DE.UTF-8"}}, english},
        {{{"LANG", "zh_CN.UTF-8"}}, chinese},
        {{{"LANG", "C.UTF-8"}}, chinese},
        {{{"LANG", "C"}}, chinese},
        {{{"LANG", "POSIX"}}, chinese},
        {{{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "zh_CN:en"}}, chinese},
        {{{"LANG", "zh_CN.UTF-8"}, {"LC_MESSAGES", "en_GB.UTF-8"}}, english},
        // LANGUAGE counts only outside the C locale.
        {{{"LANGUAGE", "en"}}, chinese},
        {{{"LANGUAGE", "en"}, {"LANG", "C.UTF-8"}}, chinese},
        {{{"LANGUAGE", "en"}, {"LC_ALL", "POSIX"}, {"LANG", "zh_CN.UTF-8"}}, chinese},
        // An empty LANGUAGE, or one of empty entries only, leaves the locale to decide.
        {{{"LANGUAGE", ""}, {"LANG", "en_US.UTF-8"}}, english},
        {{{"LANGUAGE", "::"}, {"LANG", "zh_CN.UTF-8"}}, chinese},
        // The first language the program has decides; one it lacks is passed over.
        {{{"LANGUAGE", "de:zh_TW:en"}, {"LANG", "en_US.UTF-8"}}, chinese},
        {{{"LANGUAGE", "fr:de"}, {"LANG", "zh_CN.UTF-8"}}, english},
        // Any Chinese is the program's Chinese; codeset and modifier do not count.
        {{{"LANG", "zh_TW.UTF-8"}}, chinese},
        {{{"LANG", "zh_HK"}}, chinese},
        {{{"LANG", "zh"}}, chinese},
        {{{"LANGUAGE", "en@quot"}, {"LANG", "zh_CN.UTF-8"}}, english},
        {{{"LANG", "en_US.ISO-8859-1@euro"}}, english},
        // LC_ALL before LC_MESSAGES before LANG; an empty one counts as not set.
        {{{"LC_ALL", "en_US.UTF-8"}, {"LC_MESSAGES", "zh_CN.UTF-8"}}, english},
        {{{"LC_ALL", "C"}, {"LANG", "en_US.UTF-8"}}, chinese},
        {{{"LC_ALL", ""}, {"LC_MESSAGES", ""}, {"LANG", "en_US.UTF-8"}}, english},
        {{{"LC_MESSAGES", "zh_CN.UTF-8"}, {"LANG", "en_US.UTF-8"}}, chinese},
    };
    for (const Case& c : cases) {
        std::string described;
        for (const auto& [name, value] : c.environment) described += name + "=" + value + " ";
        SCOPED_TRACE(described);
        EXPECT_EQ(ProgramLanguageFor(c.environment), c.language);
    }
}

// With more languages: the user's territory where the program has it, else the language.
TEST(LanguageChoiceTest, ATerritoryTheProgramHasIsPreferredToTheBareLanguage) {
    const std::string_view others[] = {"en", "pt", "pt_BR"};
    struct Case {
        std::vector<std::string> user;
        std::string_view language;
    };
    const Case cases[] = {
        {{"pt_BR.UTF-8"}, "pt_BR"},    {{"pt_PT.UTF-8"}, "pt"}, {{"pt"}, "pt"},
        {{"de_DE", "pt_BR"}, "pt_BR"}, {{"de_DE"}, "en"},       {{}, "zh_CN"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user.empty() ? std::string("none") : c.user.front());
        EXPECT_EQ(ChooseLanguage(c.user, "zh_CN", others), c.language);
    }
}

// Without English among its languages a program keeps its own for a language it lacks.
TEST(LanguageChoiceTest, WithoutEnglishALanguageTheProgramLacksGivesItsOwn) {
    const std::string_view others[] = {"fr"};
    EXPECT_EQ(ChooseLanguage({"de_DE.UTF-8"}, "zh_CN", others), "zh_CN");
    EXPECT_EQ(ChooseLanguage({"fr_CA.UTF-8"}, "zh_CN", others), "fr");
}

}  // namespace
