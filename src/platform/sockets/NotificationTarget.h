#pragma once
// The object that a socket handle notifies, as the notification rules see it: the handle it
// holds now, and its handlers. CAsyncSocket is the program's; tests and the fuzzer bring their
// own.

#include "platform/sockets/WinSock.h"

class NotificationTarget {
public:
    // The handle the object holds at this moment (INVALID_SOCKET when none): a data
    // notification is delivered on the strength of this one, whichever handle it came from.
    virtual SOCKET HeldHandle() const = 0;
    // Runs the object's handler of `event` (one FD_ value) with `error` (0 when there is none).
    // The handler may do anything the layer offers: read, accept, close or select through the
    // rules, run a nested event loop, or destroy the object.
    virtual void Notify(long event, int error) = 0;

    // `handle`, registered with this object, is a connection whose peer has ended it and from
    // which nothing more will be read: the object closes it through the socket layer, and holds
    // no socket afterwards if it held this one.
    virtual void Release(SOCKET handle) = 0;

protected:
    ~NotificationTarget() = default;
};
