#pragma once
// Connections that wait for their next change, each reported once per change: an edge-triggered
// epoll set, whose own descriptor becomes readable when one of them changes. Parked connections
// (readable with nothing to read) wait for anything new: bytes, their end or an error; connections
// that have left their object wait only for their end or an error. Adding a handle reports its
// present state once, later only what arrives; a handle stays in the set until it is removed.

#include <cstdint>
#include <functional>
#include <unordered_set>

#include "platform/sockets/WinSock.h"

class EdgeWatch {
public:
    enum class Wake { OnChange, OnEnd };

    // An empty set; without one (see Descriptor), nothing can be added.
    explicit EdgeWatch(Wake wake);
    // Closes the set; the handles in it stay open.
    ~EdgeWatch();

    // The descriptor to watch for reading, or -1 when the set could not be made.
    int Descriptor() const { return m_fd; }
    // Whether `handle` is in the set, now or already before; false when it cannot be added.
    bool Add(SOCKET handle);
    // Takes `handle` out of the set, if it is there. Call before closing it.
    void Remove(SOCKET handle);
    // Calls `changed` for every handle that changed since the last call.
    void TakeChanges(const std::function<void(SOCKET)>& changed);

    EdgeWatch(const EdgeWatch&) = delete;
    EdgeWatch& operator=(const EdgeWatch&) = delete;

private:
    int m_fd = -1;
    std::uint32_t m_events = 0;
    std::unordered_set<SOCKET> m_members;
};
