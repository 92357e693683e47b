#include "platform/resources/Resources.h"

#include <map>
#include <memory>
#include <utility>

#include "platform/resources/IconData.h"

HICON LoadIcon(UINT id) {
    // Icons are shared: one IconData per resource, kept until the process ends.
    static std::map<std::pair<const CResourceModule*, UINT>, std::unique_ptr<IconData>> loaded;
    const CResourceModule* module = AfxGetResourceHandle();
    if (!module) return nullptr;
    auto& slot = loaded[{module, id}];
    if (slot) return slot.get();
    for (const IconResource& resource : module->icons) {
        if (resource.id == id && resource.load) {
            slot = std::make_unique<IconData>(IconData{resource.load()});
            return slot.get();
        }
    }
    return nullptr;
}
