#pragma once
// The program's resources: dialog templates, strings and icons, each found by its number, and
// the same strings in other languages. The program hands its tables to the layer once with
// AfxSetResourceHandle before it opens a dialog; until then nothing is found but the layer's own
// texts.

#include <span>
#include <string_view>

#include "platform/base/CString.h"
#include "platform/base/WinTypes.h"

class QIcon;
struct DialogTemplate;

struct DialogResource {
    UINT id;
    const DialogTemplate* dialog;
};

struct StringResource {
    UINT id;
    std::u16string_view text;
};

struct IconResource {
    UINT id;
    QIcon (*load)();  // the icon in every size it comes in
};

// The program's texts in one more language: every string of the program's table and of the
// layer's own, by the same numbers.
struct LanguageResource {
    // As a locale names its language: "en", "pt_BR".
    std::string_view name;
    std::span<const StringResource> strings;
};

struct CResourceModule {
    std::span<const DialogResource> dialogs;
    std::span<const StringResource> strings;
    std::span<const IconResource> icons;
    // The language of `strings`, as a locale names it: "zh_CN".
    std::string_view language;
    std::span<const LanguageResource* const> languages;
};

// Makes `module` (not owned; it must outlive its use) the one resources are found in, in its
// own language; nullptr leaves none.
void AfxSetResourceHandle(const CResourceModule* module);
const CResourceModule* AfxGetResourceHandle();

// Switches the strings to the module's language `name`, or back to its own when `name` is the
// module's own language. FALSE, with nothing changed, when the module has no such language.
BOOL AfxSetResourceLanguage(std::string_view name);
// The language strings are found in now: the module's own unless switched; empty without one.
std::string_view AfxGetResourceLanguage();

// The dialog template `id`, or nullptr.
const DialogTemplate* AfxFindDialogTemplate(UINT id);
// Loads string `id` into `text`: from the language switched to, else the program's table, else
// the layer's own texts. FALSE, with `text` left empty, when there is none.
BOOL AfxLoadString(UINT id, CString& text);
// String `id`, empty when there is none.
CString AfxLoadString(UINT id);
