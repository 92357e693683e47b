#include "platform/sockets/NotificationRules.h"

#include <cerrno>

NotificationRules::NotificationRules(ReadinessSource& source) : m_source(source) {}

void NotificationRules::Select(int fd, NotificationTarget& target, long events) {
    Entry* entry = Find(fd);
    if (!entry || entry->target != &target) entry = &Put(fd, target, events);
    entry->events = events;
    entry->acceptArmed = true;
    entry->readArmed = true;
    entry->oobArmed = true;
    entry->writeArmed = entry->connected;
    Sync(fd, *entry);
}

void NotificationRules::Listening(int fd) {
    if (Entry* entry = Find(fd)) {
        if (!entry->listening) entry->acceptArmed = true;
        entry->listening = true;
        Sync(fd, *entry);
    }
}

void NotificationRules::AcceptCalled(int listener) {
    if (Entry* entry = Find(listener)) {
        entry->acceptArmed = true;
        Sync(listener, *entry);
    }
}

void NotificationRules::AcceptStarved(int listener) {
    // The timer names the registration, so that a listener closed meanwhile, or another socket
    // that got its number since, is left alone when the time is up.
    if (const Entry* entry = Find(listener))
        m_source.StartTimer(kAcceptRetryMs, listener, entry->serial);
}

void NotificationRules::ConnectionAccepted(int listener, int connection,
                                           NotificationTarget& target) {
    const Entry* from = Find(listener);
    Entry& entry = Put(connection, target, from ? from->events : 0);
    entry.connected = true;
    entry.readArmed = true;
    entry.oobArmed = true;
    entry.writeArmed = true;
    Sync(connection, entry);
}

void NotificationRules::TakingInto(const NotificationTarget& target) {
    for (const auto& [fd, entry] : m_entries) {
        if (entry.target == &target && entry.connected && !entry.endWatched)
            m_source.StartTimer(0, fd, entry.serial);
    }
}

void NotificationRules::ReceiveCalled(int fd, bool outOfBand) {
    if (Entry* entry = Find(fd)) {
        (outOfBand ? entry->oobArmed : entry->readArmed) = true;
        Sync(fd, *entry);
    }
}

void NotificationRules::ReceiveShut(int fd) {
    if (Entry* entry = Find(fd)) {
        entry->receiveShut = true;
        Sync(fd, *entry);
    }
}

bool NotificationRules::IsReceiveShut(int fd) const {
    const Entry* entry = Find(fd);
    return entry && entry->receiveShut;
}

void NotificationRules::Closing(int fd) {
    if (!Find(fd)) return;
    Retire(fd);
    m_entries.erase(fd);
}

void NotificationRules::ObjectGone(const NotificationTarget& target) {
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (it->second.target == &target) {
            Retire(it->first);
            it = m_entries.erase(it);
        } else {
            ++it;
        }
    }
}

long NotificationRules::Ready(int fd, std::uint64_t serial, Watch watch) {
    Entry* entry = Find(fd, serial);
    if (!entry) return 0;
    // A watch that wakes for an event that is off is only brought in line: the read watch left
    // on through a data handler (see DeliverReadable) when a nested event loop wakes it, or a
    // watch whose switching off has not reached the event loop yet.
    if (!Wanted(*entry, watch)) {
        Sync(fd, *entry);
        return 0;
    }
    switch (watch) {
        case Watch::Read:
            if (!entry->listening) return DeliverReadable(fd, *entry);
            return DeliverOnce(fd, *entry, &Entry::acceptArmed, kAcceptEvent);
        case Watch::Exception:
            return DeliverUrgent(fd, *entry);
        case Watch::Write:
            return DeliverOnce(fd, *entry, &Entry::writeArmed, kWriteEvent);
    }
    return 0;
}

void NotificationRules::Changed(int fd) {
    Entry* entry = Find(fd);
    if (!entry || !entry->parked) return;
    entry->parked = false;
    Sync(fd, *entry);
}

void NotificationRules::TimeUp(int fd, std::uint64_t serial) {
    Entry* entry = Find(fd, serial);
    if (!entry) return;
    if (entry->listening) {
        entry->acceptArmed = true;
        Sync(fd, *entry);
        return;
    }
    // A connection that has left its object is never read again: it waits for its peer's end.
    if (entry->connected && !entry->endWatched && entry->target->HeldDescriptor() != fd) {
        entry->endWatched = true;
        m_source.WatchEnd(fd, serial);
    }
}

void NotificationRules::PeerEnded(int fd, std::uint64_t serial) {
    Entry* entry = Find(fd, serial);
    // A connection its object holds is released by its read side, once its last byte is read.
    if (!entry || entry->target->HeldDescriptor() == fd) return;
    entry->target->Release(fd);
}

// Each event is switched off before its handler runs, and the entry is not touched after it
// without being looked up again: the handler may close, accept, read or select through the
// rules, and so change or remove the entry.

// kAcceptEvent and kWriteEvent need no test: the watch that woke has found them.
long NotificationRules::DeliverOnce(int fd, Entry& entry, bool Entry::*armed, long event) {
    NotificationTarget& target = *entry.target;
    entry.*armed = false;
    Sync(fd, entry);
    return Deliver(target, event, 0);
}

long NotificationRules::DeliverReadable(int fd, Entry& entry) {
    NotificationTarget& target = *entry.target;
    const long events = entry.events;
    const std::uint64_t serial = entry.serial;
    if (m_source.QueuedBytes(fd) <= 0) {
        // The count leaves out bytes queued behind an urgent mark, so the stream itself is asked.
        const Peeked peeked = m_source.PeekByte(fd);
        if (peeked.kind == Peeked::Nothing) {
            // Readable with nothing to read: a client's urgent byte left at the read position
            // with nothing behind it keeps the connection readable until more arrives, and its
            // watch would wake the loop again at once, over and over. It waits parked instead;
            // where it cannot, the watch stays on: busy, but nothing is missed.
            if (m_source.Park(fd)) {
                entry.parked = true;
                Sync(fd, entry);
            }
            return 0;
        }
        if (peeked.kind != Peeked::Byte) return DeliverEnd(fd, entry, peeked);
    }
    entry.readArmed = false;
    const int test = (events & kReadEvent) ? TestHeldHandle(fd, target) : -1;
    if (test < 0) {
        Sync(fd, entry);
        return 0;
    }
    // The read watch stays on through the handler, whose read turns the event on again at once:
    // switching it off and on for every read would register it anew with the event loop each
    // time. It is brought in line with the event when the handler returns, if the registration
    // is still there.
    Deliver(target, kReadEvent, test);
    if (Entry* after = Find(fd, serial)) Sync(fd, *after);
    return kReadEvent;
}

// The end of the stream, or its failure, with nothing left before it: the object hears of it if
// it holds the connection, and the connection is released then, unless the handler has already
// closed it or the object is gone.
long NotificationRules::DeliverEnd(int fd, Entry& entry, const Peeked& peeked) {
    NotificationTarget& target = *entry.target;
    const std::uint64_t serial = entry.serial;
    entry.closeSeen = true;
    Sync(fd, entry);
    long delivered = 0;
    if ((entry.events & kCloseEvent) && target.HeldDescriptor() == fd)
        delivered = Deliver(target, kCloseEvent, peeked.kind == Peeked::Error ? peeked.error : 0);
    if (Find(fd, serial)) target.Release(fd);
    return delivered;
}

long NotificationRules::DeliverUrgent(int fd, Entry& entry) {
    NotificationTarget& target = *entry.target;
    // After a connection error no urgent data can come any more, so the event stays off either
    // way.
    entry.oobArmed = false;
    Sync(fd, entry);
    // The watch also wakes on a connection error, which the read side announces as the close.
    // Urgent data that a read in the same round has already passed leaves no trace but a healthy
    // connection.
    const Readiness state = m_source.Poll(fd);
    if (state.error != 0) return 0;
    if (!state.urgent && (state.failed || state.hungUp || state.invalid)) return 0;
    return Deliver(target, kOutOfBandEvent, 0);
}

long NotificationRules::Deliver(NotificationTarget& target, long event, int error) {
    switch (event) {
        case kAcceptEvent:
            ++m_counts.accepts;
            break;
        case kReadEvent:
            ++m_counts.receives;
            break;
        case kOutOfBandEvent:
            ++m_counts.outOfBand;
            break;
        case kWriteEvent:
            ++m_counts.sends;
            break;
        case kCloseEvent:
            ++m_counts.closes;
            break;
        default:
            break;
    }
    target.Notify(event, error);
    return event;
}

// The readiness test of a data notification, made on the descriptor the object holds at the time
// of delivery, which is the one its read will use: 0 when it is readable, an error when the
// test fails, -1 when it is not readable. The descriptor that was just found holding bytes needs no
// second look.
int NotificationRules::TestHeldHandle(int notified, const NotificationTarget& target) {
    const int held = target.HeldDescriptor();
    if (held == notified) return 0;
    if (held < 0) return EBADF;
    const Readiness state = m_source.Poll(held);
    if (state.error != 0) return state.error;
    if (state.invalid) return EBADF;
    return (state.readable || state.hungUp || state.failed) ? 0 : -1;
}

NotificationRules::Entry* NotificationRules::Find(int fd) {
    const auto found = m_entries.find(fd);
    return found == m_entries.end() ? nullptr : &found->second;
}

const NotificationRules::Entry* NotificationRules::Find(int fd) const {
    const auto found = m_entries.find(fd);
    return found == m_entries.end() ? nullptr : &found->second;
}

// A registration that has ended, or one whose number was taken by another since, is not found.
NotificationRules::Entry* NotificationRules::Find(int fd, std::uint64_t serial) {
    Entry* entry = Find(fd);
    return entry && entry->serial == serial ? entry : nullptr;
}

NotificationRules::Entry& NotificationRules::Put(int fd, NotificationTarget& target, long events) {
    if (Find(fd)) Retire(fd);
    Entry& entry = m_entries[fd];
    entry = Entry{};
    entry.target = &target;
    entry.events = events;
    entry.serial = m_nextSerial++;
    return entry;
}

void NotificationRules::Retire(int fd) {
    m_source.Forget(fd);
}

bool NotificationRules::Wanted(const Entry& entry, Watch watch) {
    switch (watch) {
        case Watch::Read:
            if (entry.listening) return entry.acceptArmed && (entry.events & kAcceptEvent);
            return entry.connected && entry.readArmed && !entry.parked && !entry.closeSeen &&
                   !entry.receiveShut && (entry.events & (kReadEvent | kCloseEvent));
        case Watch::Exception:
            return entry.connected && entry.oobArmed && !entry.receiveShut &&
                   (entry.events & kOutOfBandEvent);
        case Watch::Write:
            return entry.connected && entry.writeArmed && (entry.events & kWriteEvent);
    }
    return false;
}

// Watches are only ever on while their event may be delivered, so a socket that stays readable
// cannot make the loop spin. The source is asked only for a change.
void NotificationRules::Sync(int fd, Entry& entry) {
    for (int i = 0; i < kWatchCount; ++i) {
        const auto watch = static_cast<Watch>(i);
        const bool wanted = Wanted(entry, watch);
        if (entry.watching[i] == wanted) continue;
        entry.watching[i] = wanted;
        m_source.SetWatch(fd, entry.serial, watch, wanted);
    }
}
