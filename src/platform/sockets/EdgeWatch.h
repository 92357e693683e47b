#pragma once
// Connections that wait for their next change, each reported once per change: an edge-triggered
// epoll set, whose own descriptor becomes readable when one of them changes. Parked connections
// (readable with nothing to read) wait for anything new: bytes, their end or an error; connections
// that have left their object wait only for their end or an error. Adding a descriptor reports its
// present state once, later only what arrives; a descriptor stays in the set until it is removed.

#include <cstdint>
#include <functional>
#include <unordered_set>

class EdgeWatch {
public:
    enum class Wake { OnChange, OnEnd };

    // No set yet: nothing can be added until Open has made it.
    explicit EdgeWatch(Wake wake);
    // Makes the set, if it is not made yet: false, with errno, when it cannot be.
    bool Open();
    // Closes the set; the descriptors in it stay open.
    ~EdgeWatch();

    // The descriptor to watch for reading, or -1 before the set is made.
    int Descriptor() const { return m_fd; }
    // Whether `fd` is in the set, now or already before; false when it cannot be added.
    bool Add(int fd);
    // Takes `fd` out of the set, if it is there. Call before closing it.
    void Remove(int fd);
    // Calls `changed` for every descriptor that changed since the last call.
    void TakeChanges(const std::function<void(int)>& changed);

    EdgeWatch(const EdgeWatch&) = delete;
    EdgeWatch& operator=(const EdgeWatch&) = delete;

private:
    int m_fd = -1;
    std::uint32_t m_events = 0;
    std::unordered_set<int> m_members;
};
