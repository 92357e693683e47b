#pragma once
// The program's resources: dialog templates, strings and icons, each found by its number, and
// the same strings in other languages. The program hands its tables to the layer once with
// SetResourceModule before it opens a dialog; until then nothing is found but the layer's own
// texts.

#include <span>
#include <string>
#include <string_view>

class QIcon;
struct DialogTemplate;

struct DialogResource {
    unsigned id;
    const DialogTemplate* dialog;
};

struct StringResource {
    unsigned id;
    std::u16string_view text;
};

struct IconResource {
    unsigned id;
    QIcon (*load)();  // the icon in every size it comes in
};

// The program's texts in one more language: every string of the program's table and of the
// layer's own, by the same numbers.
struct LanguageResource {
    // As a locale names its language: "en", "pt_BR".
    std::string_view name;
    std::span<const StringResource> strings;
};

struct ResourceModule {
    std::span<const DialogResource> dialogs;
    std::span<const StringResource> strings;
    std::span<const IconResource> icons;
    // The language of `strings`, as a locale names it: "zh_CN".
    std::string_view language;
    std::span<const LanguageResource* const> languages;
};

// Makes `module` (not owned; it must outlive its use) the one resources are found in, in its
// own language; nullptr leaves none.
void SetResourceModule(const ResourceModule* module);
const ResourceModule* CurrentResourceModule();

// Switches the strings to the module's language `name`, or back to its own when `name` is the
// module's own language. False, with nothing changed, when the module has no such language.
bool SetResourceLanguage(std::string_view name);
// The language strings are found in now: the module's own unless switched; empty without one.
std::string_view ResourceLanguage();

// The dialog template `id`, or nullptr.
const DialogTemplate* FindDialogTemplate(unsigned id);
// Text `id`: from the language switched to, else the program's table, else the layer's own
// texts; empty when there is none.
std::u16string LoadText(unsigned id);
