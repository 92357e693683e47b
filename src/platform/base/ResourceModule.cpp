/*
 * Keeps one current module and an optional language for the process, and answers lookups by number
 * from them. SetResourceModule comes first; SetResourceLanguage then picks among that module's
 * languages, and LoadText follows both choices.
 */
#include "platform/base/ResourceModule.h"

#include "platform/base/PlatformText.h"

namespace {

const ResourceModule* g_module = nullptr;
// Set only while g_module is, and points to an entry of that module's `languages`.
const LanguageResource* g_language = nullptr;  // nullptr: the module's own

// Searches in table order; the first entry wins if an id occurs twice.
const StringResource* Find(std::span<const StringResource> strings, unsigned id) {
    for (const StringResource& resource : strings)
        if (resource.id == id) return &resource;
    return nullptr;
}

}  // namespace

void SetResourceModule(const ResourceModule* module) {
    g_module = module;
    // The old language belongs to the old module, so keeping it would mix their texts.
    g_language = nullptr;
}

const ResourceModule* CurrentResourceModule() {
    return g_module;
}

bool SetResourceLanguage(std::string_view name) {
    if (!g_module) return false;
    if (name == g_module->language) {
        g_language = nullptr;
        return true;
    }
    for (const LanguageResource* language : g_module->languages) {
        if (language->name == name) {
            g_language = language;
            return true;
        }
    }
    return false;
}

std::string_view ResourceLanguage() {
    if (!g_module) return {};
    return g_language ? g_language->name : g_module->language;
}

const DialogTemplate* FindDialogTemplate(unsigned id) {
    if (!g_module) return nullptr;
    for (const DialogResource& resource : g_module->dialogs)
        if (resource.id == id) return resource.dialog;
    return nullptr;
}

std::u16string LoadText(unsigned id) {
    const StringResource* found = g_language ? Find(g_language->strings, id) : nullptr;
    if (!found && g_module) found = Find(g_module->strings, id);
    if (!found) found = Find(PlatformStrings(), id);
    return found ? std::u16string(found->text) : std::u16string();
}
