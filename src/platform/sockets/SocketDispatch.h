#pragma once
// The calling thread's table from socket handles to the objects they notify, and the rules that
// decide when each network event is delivered. Only the socket layer uses it.
//
// A handle is registered when an object creates it (AsyncSelect) or a connection is accepted
// into an object, and stays registered with that object until it is closed through it, even
// after the object holds another handle. After delivery an event stays off until its
// re-enabling call: FD_ACCEPT until accept on the listener, FD_READ until a read on that
// handle, FD_OOB until an out-of-band read; FD_WRITE comes once after acceptance and FD_CLOSE
// once. Every handler runs on the owning thread from whatever event loop runs there.

#include <climits>
#include <cstdint>
#include <memory>

#include "platform/sockets/WinSock.h"

class CAsyncSocket;

// Whether `s` can be a descriptor of this process (INVALID_SOCKET and other values beyond int
// cannot).
inline bool IsDescriptor(SOCKET s) {
    return s <= static_cast<SOCKET>(INT_MAX);
}

class SocketDispatch {
public:
    // The calling thread's table, made on first use and kept until the thread ends.
    static SocketDispatch& ForThisThread();

    SocketDispatch();
    ~SocketDispatch();
    SocketDispatch(const SocketDispatch&) = delete;
    SocketDispatch& operator=(const SocketDispatch&) = delete;

    // Registers `handle` with `object` for `events`, or changes the events of a handle already
    // registered with it; every selected event may be delivered again. A socket that neither
    // listens nor is connected is not watched, so a bound socket is quiet until it listens.
    void Select(SOCKET handle, CAsyncSocket& object, long events);
    // `handle` now listens: connection requests are announced (FD_ACCEPT).
    void Listening(SOCKET handle);
    // accept was called on `listener`: the next connection request is announced again.
    void AcceptCalled(SOCKET listener);
    // accept on `listener` failed for want of descriptors or memory, which leaves the request
    // waiting: it is announced again only after kAcceptRetryMs, not at once and over and over
    // while nothing can take it in.
    void AcceptStarved(SOCKET listener);
    static constexpr int kAcceptRetryMs = 1000;
    // `connection` was accepted from `listener` into `object`, with the listener's events.
    void ConnectionAccepted(SOCKET listener, SOCKET connection, CAsyncSocket& object);
    // A read was made on `handle`: FD_READ (with `outOfBand`, FD_OOB) may come again.
    void ReceiveCalled(SOCKET handle, bool outOfBand);
    // The receiving side of `handle` is shut down: no data or close notification follows.
    void ReceiveShut(SOCKET handle);
    bool IsReceiveShut(SOCKET handle) const;
    // `handle` is about to be closed: its notifications stop, and those not yet delivered are
    // dropped. Call before closing the descriptor.
    void Closing(SOCKET handle);
    // `object` is being destroyed: every handle still registered with it stops notifying. Those
    // handles stay open.
    void ObjectGone(const CAsyncSocket& object);

    // What the table has done so far on this thread, for measurements and tests.
    struct Counts {
        std::uint64_t activations = 0;  // notifier wake-ups, whether or not they notified
        std::uint64_t accepts = 0;      // OnAccept calls
        std::uint64_t receives = 0;     // OnReceive calls
        std::uint64_t outOfBand = 0;    // OnOutOfBandData calls
        std::uint64_t sends = 0;        // OnSend calls
        std::uint64_t closes = 0;       // OnClose calls
        std::uint64_t HandlerCalls() const {
            return accepts + receives + outOfBand + sends + closes;
        }
    };
    const Counts& Counted() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
