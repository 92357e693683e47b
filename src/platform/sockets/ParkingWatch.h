#pragma once
// Where connections wait that stay readable with nothing to read, each until its next change
// (bytes, its end or an error): an edge-triggered epoll set, whose own descriptor becomes
// readable when one of them changes. Adding a handle reports its present state once, later only
// what arrives; a handle stays in the set until it is removed.

#include <functional>
#include <unordered_set>

#include "platform/sockets/WinSock.h"

class ParkingWatch {
public:
    // An empty set; without one (see Descriptor), nothing can be added.
    ParkingWatch();
    // Closes the set; the handles in it stay open.
    ~ParkingWatch();

    // The descriptor to watch for reading, or -1 when the set could not be made.
    int Descriptor() const { return m_fd; }
    // Whether `handle` is in the set, now or already before; false when it cannot be added.
    bool Add(SOCKET handle);
    // Takes `handle` out of the set, if it is there. Call before closing it.
    void Remove(SOCKET handle);
    // Calls `changed` for every handle that changed since the last call.
    void TakeChanges(const std::function<void(SOCKET)>& changed);

    ParkingWatch(const ParkingWatch&) = delete;
    ParkingWatch& operator=(const ParkingWatch&) = delete;

private:
    int m_fd = -1;
    std::unordered_set<SOCKET> m_members;
};
