#include "platform/base/ResourceModule.h"

#include "platform/base/PlatformText.h"

namespace {

const CResourceModule* g_module = nullptr;
const LanguageResource* g_language = nullptr;  // nullptr: the module's own

const StringResource* Find(std::span<const StringResource> strings, UINT id) {
    for (const StringResource& resource : strings)
        if (resource.id == id) return &resource;
    return nullptr;
}

}  // namespace

void AfxSetResourceHandle(const CResourceModule* module) {
    g_module = module;
    g_language = nullptr;
}

const CResourceModule* AfxGetResourceHandle() {
    return g_module;
}

BOOL AfxSetResourceLanguage(std::string_view name) {
    if (!g_module) return FALSE;
    if (name == g_module->language) {
        g_language = nullptr;
        return TRUE;
    }
    for (const LanguageResource* language : g_module->languages) {
        if (language->name == name) {
            g_language = language;
            return TRUE;
        }
    }
    return FALSE;
}

std::string_view AfxGetResourceLanguage() {
    if (!g_module) return {};
    return g_language ? g_language->name : g_module->language;
}

const DialogTemplate* AfxFindDialogTemplate(UINT id) {
    if (!g_module) return nullptr;
    for (const DialogResource& resource : g_module->dialogs)
        if (resource.id == id) return resource.dialog;
    return nullptr;
}

BOOL AfxLoadString(UINT id, CString& text) {
    const StringResource* found = g_language ? Find(g_language->strings, id) : nullptr;
    if (!found && g_module) found = Find(g_module->strings, id);
    if (!found) found = Find(PlatformStrings(), id);
    if (!found) {
        text.Empty();
        return FALSE;
    }
    text = CString(found->text);
    return TRUE;
}

CString AfxLoadString(UINT id) {
    CString text;
    AfxLoadString(id, text);
    return text;
}
