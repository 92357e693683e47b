#pragma once
// Which network event reaches a socket object when, and what re-enables it: the table from
// descriptors to the objects they notify, with the rules of delivery, apart from any event loop. A
// ReadinessSource tests descriptors and watches them for the rules; the program's source is the
// thread's Qt event loop (SocketDispatch), tests bring a fake one.
//
// A descriptor is registered when an object selects events for it or a connection is accepted into
// an object, and stays registered with that object until it is closed through it, even after
// the object holds another descriptor. After delivery an event stays off until its re-enabling
// call: kAcceptEvent until accept on the listener (or the end of an accept back-off), kReadEvent
// until a read on that descriptor, kOutOfBandEvent until an out-of-band read; kWriteEvent comes
// once after acceptance and kCloseEvent once, to the object only while it holds the descriptor.
// Selecting events again enables every one of them but kCloseEvent. Once the receiving side of a
// descriptor is shut, no data, urgent or close notification comes; once the descriptor is closed or
// its object gone, nothing at all.
//
// A connection whose peer has ended it is released (its object is asked to close it) once
// nothing more will be read from it: the one an object holds after its last byte and its
// kCloseEvent, one that has left its object (another connection was accepted into the object
// since) as soon as its peer has ended it, whatever it still holds unread.

#include <cstdint>
#include <unordered_map>

#include "platform/sockets/NotificationTarget.h"
#include "platform/sockets/ReadinessSource.h"

// What the rules have done so far, for measurements and tests.
struct NotificationCounts {
    std::uint64_t activations =
        0;                        // wake-ups of the source's watches, whether or not they notified
    std::uint64_t accepts = 0;    // kAcceptEvent delivered
    std::uint64_t receives = 0;   // kReadEvent delivered
    std::uint64_t outOfBand = 0;  // kOutOfBandEvent delivered
    std::uint64_t sends = 0;      // kWriteEvent delivered
    std::uint64_t closes = 0;     // kCloseEvent delivered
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

    // What the socket layer tells the rules. Each takes the descriptor concerned; a descriptor that
    // is not registered is ignored.

    // Registers `fd` with `target` for `events`, or changes the events of a descriptor already
    // registered with it; every selected event may be delivered again, kCloseEvent excepted. A
    // descriptor that neither listens nor is connected is not watched.
    void Select(int fd, NotificationTarget& target, long events);
    // `fd` now listens: connection requests are announced.
    void Listening(int fd);
    // accept was called on `listener`: the next connection request is announced again.
    void AcceptCalled(int listener);
    // accept on `listener` failed for want of descriptors or memory, which leaves the request
    // waiting: it is announced again only after kAcceptRetryMs, not at once and over and over
    // while nothing can take it in.
    void AcceptStarved(int listener);
    // `connection` was accepted from `listener` into `target`, with the listener's events.
    void ConnectionAccepted(int listener, int connection, NotificationTarget& target);
    // Accept was called to take a connection into `target`, whether or not it did: each
    // connection registered with it that it does not hold once the event loop runs again (it
    // may take one back before then) has left it for good.
    void TakingInto(const NotificationTarget& target);
    // A read was made on `fd`: kReadEvent (with `outOfBand`, kOutOfBandEvent) may come again.
    void ReceiveCalled(int fd, bool outOfBand);
    // The receiving side of `fd` is shut down: no data, urgent or close notification follows.
    void ReceiveShut(int fd);
    bool IsReceiveShut(int fd) const;
    // `fd` is about to be closed: its notifications stop, and those not yet delivered are
    // dropped. Call before closing the descriptor.
    void Closing(int fd);
    // `target` is being destroyed: every descriptor still registered with it stops notifying. Those
    // descriptors stay open.
    void ObjectGone(const NotificationTarget& target);

    // What the readiness source reports, from the event loop.

    // A watch of registration `serial` of `fd` found it ready. Delivers at most one
    // notification, and returns its event bit (0 when none). A call for a registration that has
    // ended, or for an event that is off, delivers nothing.
    long Ready(int fd, std::uint64_t serial, Watch watch);
    // A parked descriptor changed: its read watch comes back. A call for a descriptor that is not
    // parked does nothing.
    void Changed(int fd);
    // A timer started for registration `serial` of `fd` has run out.
    void TimeUp(int fd, std::uint64_t serial);
    // The peer of registration `serial` of `fd`, whose end is watched, has ended it.
    void PeerEnded(int fd, std::uint64_t serial);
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

    Entry* Find(int fd);
    const Entry* Find(int fd) const;
    Entry* Find(int fd, std::uint64_t serial);
    Entry& Put(int fd, NotificationTarget& target, long events);
    void Retire(int fd);
    static bool Wanted(const Entry& entry, Watch watch);
    void Sync(int fd, Entry& entry);

    long DeliverOnce(int fd, Entry& entry, bool Entry::*armed, long event);
    long DeliverReadable(int fd, Entry& entry);
    long DeliverUrgent(int fd, Entry& entry);
    long DeliverEnd(int fd, Entry& entry, const Peeked& peeked);
    long Deliver(NotificationTarget& target, long event, int error);
    int TestHeldHandle(int notified, const NotificationTarget& target);

    ReadinessSource& m_source;
    std::unordered_map<int, Entry> m_entries;
    std::uint64_t m_nextSerial = 1;
    NotificationCounts m_counts;
};
