#pragma once
// The object that a socket descriptor notifies, as the notification rules see it: the descriptor
// it holds now, and its handlers. Socket is the program's; tests and the fuzzer bring their own.

// Network events an object can ask to be notified of, as bits of one mask.
inline constexpr long kReadEvent = 0x01;       // bytes to read
inline constexpr long kWriteEvent = 0x02;      // a connection that can send
inline constexpr long kOutOfBandEvent = 0x04;  // urgent data
inline constexpr long kAcceptEvent = 0x08;     // a connection request on a listening socket
inline constexpr long kCloseEvent = 0x20;      // the peer has ended the connection, or it failed
inline constexpr long kAllEvents =
    kReadEvent | kWriteEvent | kOutOfBandEvent | kAcceptEvent | kCloseEvent;

class NotificationTarget {
public:
    // The descriptor the object holds at this moment (-1 when none): a data notification is
    // delivered on the strength of this one, whichever descriptor it came from.
    virtual int HeldDescriptor() const = 0;
    // Runs the object's handler of `event` (one of the event bits) with `error` (an errno value,
    // 0 when there is none). The handler may do anything the layer offers: read, accept, close
    // or select through the rules, run a nested event loop, or destroy the object.
    virtual void Notify(long event, int error) = 0;

    // `fd`, registered with this object, is a connection whose peer has ended it and from which
    // nothing more will be read: the object closes it through the socket layer, and holds no
    // socket afterwards if it held this one.
    virtual void Release(int fd) = 0;

protected:
    ~NotificationTarget() = default;
};
