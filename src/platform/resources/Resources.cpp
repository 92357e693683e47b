#include "platform/resources/Resources.h"

#include <map>
#include <utility>

#include "platform/base/ResourceModule.h"

QIcon ResourceIcon(unsigned id) {
    // One icon per resource, kept until the process ends, so that its images are decoded once.
    static std::map<std::pair<const ResourceModule*, unsigned>, QIcon> loaded;
    const ResourceModule* module = CurrentResourceModule();
    if (!module) return QIcon();
    const auto found = loaded.find({module, id});
    if (found != loaded.end()) return found->second;
    for (const IconResource& resource : module->icons)
        if (resource.id == id && resource.load) return loaded[{module, id}] = resource.load();
    return QIcon();
}
