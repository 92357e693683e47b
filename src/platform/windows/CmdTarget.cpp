/*
 * Finds the handler entry for a message by searching the object's own map first, then each base's
 * map in turn, until the root's empty map ends the chain.
 */
#include "platform/windows/CmdTarget.h"

const MessageMap* CCmdTarget::GetThisMessageMap() {
    static constexpr MessageMap kMap{nullptr, {}};
    return &kMap;
}

const MessageMapEntry* CCmdTarget::FindMessageEntry(UINT message, UINT code, UINT id) const {
    for (const MessageMap* map = GetMessageMap(); map;
         map = map->baseMap ? map->baseMap() : nullptr) {
        for (const MessageMapEntry& entry : map->entries) {
            if (entry.message != message) continue;
            // Other messages match on their number alone, so the caller's code and id don't matter
            // for them.
            if (message == WM_COMMAND && (entry.code != code || entry.id != id)) continue;
            return &entry;
        }
    }
    return nullptr;
}
