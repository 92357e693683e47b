#include "platform/resources/Resources.h"

#include <map>
#include <memory>
#include <utility>

#include "platform/resources/IconData.h"

namespace {

const CResourceModule* g_module = nullptr;

}  // namespace

void AfxSetResourceHandle(const CResourceModule* module) {
    g_module = module;
}

const DialogTemplate* AfxFindDialogTemplate(UINT id) {
    if (!g_module) return nullptr;
    for (const DialogResource& resource : g_module->dialogs)
        if (resource.id == id) return resource.dialog;
    return nullptr;
}

BOOL AfxLoadString(UINT id, CString& text) {
    text.Empty();
    if (!g_module) return FALSE;
    for (const StringResource& resource : g_module->strings) {
        if (resource.id == id) {
            text = CString(resource.text);
            return TRUE;
        }
    }
    return FALSE;
}

HICON LoadIcon(UINT id) {
    // Icons are shared: one IconData per resource, kept until the process ends.
    static std::map<std::pair<const CResourceModule*, UINT>, std::unique_ptr<IconData>> loaded;
    if (!g_module) return nullptr;
    auto& slot = loaded[{g_module, id}];
    if (slot) return slot.get();
    for (const IconResource& resource : g_module->icons) {
        if (resource.id == id && resource.load) {
            slot = std::make_unique<IconData>(IconData{resource.load()});
            return slot.get();
        }
    }
    return nullptr;
}
