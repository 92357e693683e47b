// The program's texts in every language it has: each text in each language, and the English
// words exactly as the program's English speakers are promised them.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/base/PlatformText.h"
#include "ui/Resource.h"
#include "ui/Resources.h"

namespace {

using Table = std::map<unsigned, std::u16string_view>;

// The table as a map; a number given twice fails the test.
Table TableOf(std::span<const StringResource> strings, const std::string& where) {
    // The map holds views, not copies, so a table is usable only while the texts it was built from
    // stay in place.
    Table table;
    // emplace keeps the first text when a number comes again, so the failure is reported with the
    // number and the remaining strings are still read.
    for (const StringResource& resource : strings)
        EXPECT_TRUE(table.emplace(resource.id, resource.text).second)
            << where << ": string " << resource.id << " given twice";
    return table;
}

// Every text the program shows in its own language: its table and the layer's.
Table OwnTexts() {
    Table own = TableOf(TarnwickResources().strings, "program");
    // Both tables share one range of numbers. A number used by both would leave the layer's text
    // out of the result, so the merge reports it here.
    for (const auto& [id, text] : TableOf(PlatformStrings(), "layer"))
        EXPECT_TRUE(own.emplace(id, text).second) << "string " << id << " in both tables";
    return own;
}

// Copies the pointers into a vector so the tests can search and walk the list. The
// LanguageResource objects themselves stay where the resources keep them.
std::vector<const LanguageResource*> Languages() {
    const auto languages = TarnwickResources().languages;
    return {languages.begin(), languages.end()};
}

// Counts occurrences that do not overlap, because each search resumes behind the part just found:
// "&&&" holds "&&" once. The part must not be empty, since the search would then find the same
// place for ever.
int Count(std::u16string_view text, std::u16string_view part) {
    int count = 0;
    for (std::size_t at = text.find(part); at != std::u16string_view::npos;
         at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// Access-key marks: "&" before a character, "&&" being an ampersand.
int AccessKeys(std::u16string_view text) {
    // Each "&&" was counted as two single marks, so two are taken off for it. "A && &B" has three
    // "&" and one "&&", which gives 3 - 2 = 1 access key.
    return Count(text, u"&") - 2 * Count(text, u"&&");
}

TEST(LanguagesTest, TheProgramHasEnglishBesideItsOwnChinese) {
    EXPECT_EQ(TarnwickResources().language, "zh_CN");
    std::set<std::string_view> names;
    for (const LanguageResource* language : Languages()) {
        // The program's own language lives in the main string table and must not appear in the
        // list of further languages as well.
        EXPECT_NE(language->name, TarnwickResources().language);
        EXPECT_TRUE(names.insert(language->name).second) << language->name << " twice";
    }
    EXPECT_TRUE(names.count("en"));
}

TEST(LanguagesTest, EveryLanguageHasEveryTextAndNoOther) {
    const Table own = OwnTexts();
    for (const LanguageResource* language : Languages()) {
        SCOPED_TRACE(std::string(language->name));
        const Table translated = TableOf(language->strings, std::string(language->name));
        // This direction finds texts that a language lacks or leaves empty; the loop after it
        // finds numbers that only the translation has. Both are needed to show that the two sets
        // are equal.
        for (const auto& [id, text] : own) {
            const auto found = translated.find(id);
            // This has to stop the test, because the iterator is dereferenced in the checks that
            // follow.
            ASSERT_NE(found, translated.end()) << "string " << id << " has no text";
            EXPECT_FALSE(found->second.empty()) << "string " << id;
            // The same conversions for Format, and an access key where the original has one.
            EXPECT_EQ(Count(found->second, u"%d"), Count(text, u"%d")) << "string " << id;
            // A tab separates a menu text from its shortcut, as in "&Close\tAlt+F4", so a
            // translation has to keep it.
            EXPECT_EQ(Count(found->second, u"\t"), Count(text, u"\t")) << "string " << id;
            EXPECT_EQ(AccessKeys(found->second), AccessKeys(text)) << "string " << id;
        }
        for (const auto& [id, text] : translated)
            EXPECT_TRUE(own.count(id)) << "string " << id << " is not one of the program's";
    }
}

// The program's name, the copyright line and the server's own messages are the same in every
// language.
TEST(LanguagesTest, SomeTextsAreTheSameInEveryLanguage) {
    const Table own = OwnTexts();
    for (const LanguageResource* language : Languages()) {
        SCOPED_TRACE(std::string(language->name));
        const Table translated = TableOf(language->strings, std::string(language->name));
        for (const unsigned id : {IDS_TARNWICK, IDS_ABOUT_COPYRIGHT, IDS_CLIENT_REQUEST_CONNECTION,
                                  IDS_SOCKETS_FAILED, IDS_CREATE_FAILED, IDS_LISTEN_FAILED}) {
            // at() throws for a number that is not in the map, so presence is settled first and a
            // gap is reported by its number.
            ASSERT_TRUE(translated.count(id)) << "string " << id;
            EXPECT_EQ(translated.at(id), own.at(id)) << "string " << id;
        }
    }
}

TEST(LanguagesTest, TheEnglishTextsAreTheAgreedOnes) {
    const std::vector<const LanguageResource*> languages = Languages();
    const auto english = std::find_if(languages.begin(), languages.end(),
                                      [](const LanguageResource* l) { return l->name == "en"; });
    ASSERT_NE(english, languages.end());
    const Table table = TableOf((*english)->strings, "en");
    // Only the numbers listed here are compared. A text missing from this list passes here, while
    // EveryLanguageHasEveryTextAndNoOther still demands that it exists. List each number once: a
    // map built this way silently ignores a second entry for the same number.
    const std::map<unsigned, std::u16string_view> agreed = {
        {IDS_START_SERVER, u"Start Server"},
        {IDS_STOP_SERVER, u"Stop Server"},
        {IDS_CANCEL, u"Cancel"},
        {IDS_SERVER_ADDRESS, u"Server address"},
        {IDS_PORT, u"Port"},
        {IDS_RECEIVED, u"Received"},
        {PlatformTextId::AddressField, u"Field %d"},
        {PlatformTextId::Minimize, u"Mi&nimize"},
        {PlatformTextId::Close, u"&Close\tAlt+F4"},
        {IDS_ABOUT_MENU, u"&About Tarnwick..."},
        {PlatformTextId::Copy, u"&Copy"},
        {PlatformTextId::SelectAll, u"Select &All"},
        {IDS_ABOUT_CAPTION, u"About Tarnwick"},
        {IDS_ABOUT_VERSION, u"Tarnwick, Version 1.0"},
        {IDS_ABOUT_OK, u"OK"},
        {PlatformTextId::Ok, u"OK"},
        {PlatformTextId::EnterPositiveInteger, u"Please enter a positive integer."},
        {IDS_PORT_OUT_OF_RANGE, u"Please enter an integer between 1 and 65535."},
        {PlatformTextId::InternalError, u"An internal application error has occurred."},
        {PlatformTextId::HelpFailed, u"Failed to launch help."},
        {IDS_ALREADY_RUNNING, u"Tarnwick is already running."},
        {IDS_SOCKETS_INIT_FAILED, u"Socket initialization failed."},
        {IDS_TARNWICK, u"Tarnwick"},
        {IDS_ABOUT_COPYRIGHT, u"Copyright (C) 2026 Tarnwick"},
        {IDS_CLIENT_REQUEST_CONNECTION, u"Client Request Connection"},
        {IDS_SOCKETS_FAILED, u"Failed to Initialize Sockets"},
        {IDS_CREATE_FAILED, u"Failed to create"},
        {IDS_LISTEN_FAILED, u"Failed"},
    };
    for (const auto& [id, text] : agreed) {
        ASSERT_TRUE(table.count(id)) << "string " << id;
        // The comparison is exact, so a moved "&", a lost tab or a changed full stop fails as much
        // as a changed word.
        EXPECT_EQ(table.at(id), text) << "string " << id;
    }
}

}  // namespace
