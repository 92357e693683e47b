#pragma once
// Which network event reaches a socket object when, and what re-enables it: the table from
// handles to the objects they notify, with the rules of delivery, apart from any event loop. A
// ReadinessSource tests handles and watches them for the rules; the program's source is the
// thread's Qt event loop (SocketDispatch), tests bring a fake one.
//
// A handle is registered when an object selects events for it or a connection is accepted into
// an object, and stays registered with that object until it is closed through it, even after
// the object holds another handle. After delivery an event stays off until its re-enabling
// call: FD_ACCEPT until accept on the listener (or the end of an accept back-off), FD_READ until
// a read on that handle, FD_OOB until an out-of-band read; FD_WRITE comes once after acceptance
// and FD_CLOSE once, to the object only while it holds the handle. Selecting events again enables
// every one of them but FD_CLOSE. Once the receiving side of a handle is shut, no data, urgent or
// close notification comes; once the handle is closed or its object gone, nothing at all.
//
// A connection whose peer has ended it is released (its object is asked to close it) once
// nothing more will be read from it: the one an object holds after its last byte and its
// FD_CLOSE, one that has left its object (another connection was accepted into the object
// since) as soon as its peer has ended it, whatever it still holds unread.

#include <cstdint>
#include <unordered_map>

#include "platform/sockets/NotificationTarget.h"
#include "platform/sockets/ReadinessSource.h"
#include "platform/sockets/WinSock.h"

// What the rules have done so far, for measurements and tests.
struct NotificationCounts {
    std::uint64_t activations =
        0;                        // wake-ups of the source's watches, whether or not they notified
    std::uint64_t accepts = 0;    // FD_ACCEPT delivered
    std::uint64_t receives = 0;   // FD_READ delivered
    std::uint64_t outOfBand = 0;  // FD_OOB delivered
    std::uint64_t sends = 0;      // FD_WRITE delivered
    std::uint64_t closes = 0;     // FD_CLOSE delivered
    std::uint64_t HandlerCalls() const { return accepts + receives + outOfBand + sends + closes; }
};

class NotificationRules {
public:
    // How long a connection request that accept could not take in for want of descriptors or
    // memory waits before it is announced again.
    static constexpr int kAcceptRetryMs = 1000;

    // `source` (not owned) must outlive the rules.
    explicit NotificationRules(ReadinessSource& source);
    NotificationRules(const NotificationRules&) = delete;
    NotificationRules& operator=(const NotificationRules&) = delete;

    // What the socket layer tells the rules. Each takes the handle concerned; a handle that is
    // not registered is ignored.

    // Registers `handle` with `target` for `events`, or changes the events of a handle already
    // registered with it; every selected event may be delivered again, FD_CLOSE excepted. A
    // handle that neither listens nor is connected is not watched.
    void Select(SOCKET handle, NotificationTarget& target, long events);
    // `handle` now listens: connection requests are announced.
    void Listening(SOCKET handle);
    // accept was called on `listener`: the next connection request is announced again.
    void AcceptCalled(SOCKET listener);
    // accept on `listener` failed for want of descriptors or memory, which leaves the request
    // waiting: it is announced again only after kAcceptRetryMs, not at once and over and over
    // while nothing can take it in.
    void AcceptStarved(SOCKET listener);
    // `connection` was accepted from `listener` into `target`, with the listener's events.
    void ConnectionAccepted(SOCKET listener, SOCKET connection, NotificationTarget& target);
    // Accept was called to take a connection into `target`, whether or not it did: each
    // connection registered with it that it does not hold once the event loop runs again (it
    // may take one back before then) has left it for good.
    void TakingInto(const NotificationTarget& target);
    // A read was made on `handle`: FD_READ (with `outOfBand`, FD_OOB) may come again.
    void ReceiveCalled(SOCKET handle, bool outOfBand);
    // The receiving side of `handle` is shut down: no data, urgent or close notification follows.
    void ReceiveShut(SOCKET handle);
    bool IsReceiveShut(SOCKET handle) const;
    // `handle` is about to be closed: its notifications stop, and those not yet delivered are
    // dropped. Call before closing the descriptor.
    void Closing(SOCKET handle);
    // `target` is being destroyed: every handle still registered with it stops notifying. Those
    // handles stay open.
    void ObjectGone(const NotificationTarget& target);

    // What the readiness source reports, from the event loop.

    // A watch of registration `serial` of `handle` found it ready. Delivers at most one
    // notification, and returns its FD_ value (0 when none). A call for a registration that has
    // ended, or for an event that is off, delivers nothing.
    long Ready(SOCKET handle, std::uint64_t serial, Watch watch);
    // A parked handle changed: its read watch comes back. A call for a handle that is not parked
    // does nothing.
    void Changed(SOCKET handle);
    // A timer started for registration `serial` of `handle` has run out.
    void TimeUp(SOCKET handle, std::uint64_t serial);
    // The peer of registration `serial` of `handle`, whose end is watched, has ended it.
    void PeerEnded(SOCKET handle, std::uint64_t serial);
    // A watch of the source woke up, whatever it found.
    void CountWakeUp() { ++m_counts.activations; }

    const NotificationCounts& Counted() const { return m_counts; }

private:
    struct Entry {
        NotificationTarget* target = nullptr;
        long events = 0;
        std::uint64_t serial = 0;
        bool listening = false;
        bool connected = false;
        bool acceptArmed = false;
        bool readArmed = false;
        bool oobArmed = false;
        bool writeArmed = false;
        bool closeSeen = false;
        bool receiveShut = false;
        bool parked = false;              // readable with nothing to read: waits for a change
        bool endWatched = false;          // has left its object: released when its peer ends it
        bool watching[kWatchCount] = {};  // what the source was last asked for
    };

    Entry* Find(SOCKET handle);
    const Entry* Find(SOCKET handle) const;
    Entry* Find(SOCKET handle, std::uint64_t serial);
    Entry& Put(SOCKET handle, NotificationTarget& target, long events);
    void Retire(SOCKET handle);
    static bool Wanted(const Entry& entry, Watch watch);
    void Sync(SOCKET handle, Entry& entry);

    long DeliverOnce(SOCKET handle, Entry& entry, bool Entry::*armed, long event);
    long DeliverReadable(SOCKET handle, Entry& entry);
    long DeliverUrgent(SOCKET handle, Entry& entry);
    long DeliverEnd(SOCKET handle, Entry& entry, const Peeked& peeked);
    long Deliver(NotificationTarget& target, long event, int error);
    int TestHeldHandle(SOCKET notified, const NotificationTarget& target);

    ReadinessSource& m_source;
    std::unordered_map<SOCKET, Entry> m_entries;
    std::uint64_t m_nextSerial = 1;
    NotificationCounts m_counts;
};
