#pragma once
// The root of every class that handles messages through a message map.

#include "platform/windows/MessageMap.h"

class CCmdTarget {
public:
    CCmdTarget() = default;
    virtual ~CCmdTarget() = default;
    CCmdTarget(const CCmdTarget&) = delete;
    CCmdTarget& operator=(const CCmdTarget&) = delete;

    // The class's message map; every class with entries of its own overrides it.
    virtual const MessageMap* GetMessageMap() const { return GetThisMessageMap(); }
    static const MessageMap* GetThisMessageMap();

    // The first entry, from the most derived map to the root, for `message` (and for WM_COMMAND
    // also `code` and `id`); nullptr when none matches.
    const MessageMapEntry* FindMessageEntry(UINT message, UINT code, UINT id) const;
};
