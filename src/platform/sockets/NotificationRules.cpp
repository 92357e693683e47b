#include "platform/sockets/NotificationRules.h"

NotificationRules::NotificationRules(ReadinessSource& source) : m_source(source) {}

void NotificationRules::Select(SOCKET handle, NotificationTarget& target, long events) {
    Entry* entry = Find(handle);
    if (!entry || entry->target != &target) entry = &Put(handle, target, events);
    entry->events = events;
    entry->acceptArmed = true;
    entry->readArmed = true;
    entry->oobArmed = true;
    entry->writeArmed = entry->connected;
    Sync(handle, *entry);
}

void NotificationRules::Listening(SOCKET handle) {
    if (Entry* entry = Find(handle)) {
        if (!entry->listening) entry->acceptArmed = true;
        entry->listening = true;
        Sync(handle, *entry);
    }
}

void NotificationRules::AcceptCalled(SOCKET listener) {
    if (Entry* entry = Find(listener)) {
        entry->acceptArmed = true;
        Sync(listener, *entry);
    }
}

void NotificationRules::AcceptStarved(SOCKET listener) {
    // The timer names the registration, so that a listener closed meanwhile, or another socket
    // that got its number since, is left alone when the time is up.
    if (const Entry* entry = Find(listener))
        m_source.StartTimer(kAcceptRetryMs, listener, entry->serial);
}

void NotificationRules::ConnectionAccepted(SOCKET listener, SOCKET connection,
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
    for (const auto& [handle, entry] : m_entries) {
        if (entry.target == &target && entry.connected && !entry.endWatched)
            m_source.StartTimer(0, handle, entry.serial);
    }
}

void NotificationRules::ReceiveCalled(SOCKET handle, bool outOfBand) {
    if (Entry* entry = Find(handle)) {
        (outOfBand ? entry->oobArmed : entry->readArmed) = true;
        Sync(handle, *entry);
    }
}

void NotificationRules::ReceiveShut(SOCKET handle) {
    if (Entry* entry = Find(handle)) {
        entry->receiveShut = true;
        Sync(handle, *entry);
    }
}

bool NotificationRules::IsReceiveShut(SOCKET handle) const {
    const Entry* entry = Find(handle);
    return entry && entry->receiveShut;
}

void NotificationRules::Closing(SOCKET handle) {
    if (!Find(handle)) return;
    Retire(handle);
    m_entries.erase(handle);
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

long NotificationRules::Ready(SOCKET handle, std::uint64_t serial, Watch watch) {
    Entry* entry = Find(handle, serial);
    if (!entry) return 0;
    // A watch that wakes for an event that is off is only brought in line: the read watch left
    // on through a data handler (see DeliverReadable) when a nested event loop wakes it, or a
    // watch whose switching off has not reached the event loop yet.
    if (!Wanted(*entry, watch)) {
        Sync(handle, *entry);
        return 0;
    }
    switch (watch) {
        case Watch::kRead:
            if (!entry->listening) return DeliverReadable(handle, *entry);
            return DeliverOnce(handle, *entry, &Entry::acceptArmed, FD_ACCEPT);
        case Watch::kException:
            return DeliverUrgent(handle, *entry);
        case Watch::kWrite:
            return DeliverOnce(handle, *entry, &Entry::writeArmed, FD_WRITE);
    }
    return 0;
}

void NotificationRules::Changed(SOCKET handle) {
    Entry* entry = Find(handle);
    if (!entry || !entry->parked) return;
    entry->parked = false;
    Sync(handle, *entry);
}

void NotificationRules::TimeUp(SOCKET handle, std::uint64_t serial) {
    Entry* entry = Find(handle, serial);
    if (!entry) return;
    if (entry->listening) {
        entry->acceptArmed = true;
        Sync(handle, *entry);
        return;
    }
    // A connection that has left its object is never read again: it waits for its peer's end.
    if (entry->connected && !entry->endWatched && entry->target->HeldHandle() != handle) {
        entry->endWatched = true;
        m_source.WatchEnd(handle, serial);
    }
}

void NotificationRules::PeerEnded(SOCKET handle, std::uint64_t serial) {
    Entry* entry = Find(handle, serial);
    // A connection its object holds is released by its read side, once its last byte is read.
    if (!entry || entry->target->HeldHandle() == handle) return;
    entry->target->Release(handle);
}

// Each event is switched off before its handler runs, and the entry is not touched after it
// without being looked up again: the handler may close, accept, read or select through the
// rules, and so change or remove the entry.

// FD_ACCEPT and FD_WRITE need no test: the watch that woke has found them.
long NotificationRules::DeliverOnce(SOCKET handle, Entry& entry, bool Entry::*armed, long event) {
    NotificationTarget& target = *entry.target;
    entry.*armed = false;
    Sync(handle, entry);
    return Deliver(target, event, 0);
}

long NotificationRules::DeliverReadable(SOCKET handle, Entry& entry) {
    NotificationTarget& target = *entry.target;
    const long events = entry.events;
    const std::uint64_t serial = entry.serial;
    if (m_source.QueuedBytes(handle) <= 0) {
        // The count leaves out bytes queued behind an urgent mark, so the stream itself is asked.
        const Peeked peeked = m_source.PeekByte(handle);
        if (peeked.kind == Peeked::kNothing) {
            // Readable with nothing to read: a client's urgent byte left at the read position
            // with nothing behind it keeps the connection readable until more arrives, and its
            // watch would wake the loop again at once, over and over. It waits parked instead;
            // where it cannot, the watch stays on: busy, but nothing is missed.
            if (m_source.Park(handle)) {
                entry.parked = true;
                Sync(handle, entry);
            }
            return 0;
        }
        if (peeked.kind != Peeked::kByte) return DeliverEnd(handle, entry, peeked);
    }
    entry.readArmed = false;
    const int test = (events & FD_READ) ? TestHeldHandle(handle, target) : -1;
    if (test < 0) {
        Sync(handle, entry);
        return 0;
    }
    // The read watch stays on through the handler, whose read turns the event on again at once:
    // switching it off and on for every read would register it anew with the event loop each
    // time. It is brought in line with the event when the handler returns, if the registration
    // is still there.
    Deliver(target, FD_READ, test);
    if (Entry* after = Find(handle, serial)) Sync(handle, *after);
    return FD_READ;
}

// The end of the stream, or its failure, with nothing left before it: the object hears of it if
// it holds the connection, and the connection is released then, unless the handler has already
// closed it or the object is gone.
long NotificationRules::DeliverEnd(SOCKET handle, Entry& entry, const Peeked& peeked) {
    NotificationTarget& target = *entry.target;
    const std::uint64_t serial = entry.serial;
    entry.closeSeen = true;
    Sync(handle, entry);
    long delivered = 0;
    if ((entry.events & FD_CLOSE) && target.HeldHandle() == handle)
        delivered = Deliver(target, FD_CLOSE, peeked.kind == Peeked::kError ? peeked.error : 0);
    if (Find(handle, serial)) target.Release(handle);
    return delivered;
}

long NotificationRules::DeliverUrgent(SOCKET handle, Entry& entry) {
    NotificationTarget& target = *entry.target;
    // After a connection error no urgent data can come any more, so the event stays off either
    // way.
    entry.oobArmed = false;
    Sync(handle, entry);
    // The watch also wakes on a connection error, which the read side announces as the close.
    // Urgent data that a read in the same round has already passed leaves no trace but a healthy
    // connection.
    const Readiness state = m_source.Poll(handle);
    if (state.error != 0) return 0;
    if (!state.urgent && (state.failed || state.hungUp || state.invalid)) return 0;
    return Deliver(target, FD_OOB, 0);
}

long NotificationRules::Deliver(NotificationTarget& target, long event, int error) {
    switch (event) {
        case FD_ACCEPT:
            ++m_counts.accepts;
            break;
        case FD_READ:
            ++m_counts.receives;
            break;
        case FD_OOB:
            ++m_counts.outOfBand;
            break;
        case FD_WRITE:
            ++m_counts.sends;
            break;
        case FD_CLOSE:
            ++m_counts.closes;
            break;
        default:
            break;
    }
    target.Notify(event, error);
    return event;
}

// The readiness test of a data notification, made on the handle the object holds at the time
// of delivery, which is the one its read will use: 0 when it is readable, an error when the
// test fails, -1 when it is not readable. The handle that was just found holding bytes needs no
// second look.
int NotificationRules::TestHeldHandle(SOCKET notified, const NotificationTarget& target) {
    const SOCKET held = target.HeldHandle();
    if (held == notified) return 0;
    if (!IsDescriptor(held)) return WSAENOTSOCK;
    const Readiness state = m_source.Poll(held);
    if (state.error != 0) return state.error;
    if (state.invalid) return WSAENOTSOCK;
    return (state.readable || state.hungUp || state.failed) ? 0 : -1;
}

NotificationRules::Entry* NotificationRules::Find(SOCKET handle) {
    const auto found = m_entries.find(handle);
    return found == m_entries.end() ? nullptr : &found->second;
}

const NotificationRules::Entry* NotificationRules::Find(SOCKET handle) const {
    const auto found = m_entries.find(handle);
    return found == m_entries.end() ? nullptr : &found->second;
}

// A registration that has ended, or one whose number was taken by another since, is not found.
NotificationRules::Entry* NotificationRules::Find(SOCKET handle, std::uint64_t serial) {
    Entry* entry = Find(handle);
    return entry && entry->serial == serial ? entry : nullptr;
}

NotificationRules::Entry& NotificationRules::Put(SOCKET handle, NotificationTarget& target,
                                                 long events) {
    if (Find(handle)) Retire(handle);
    Entry& entry = m_entries[handle];
    entry = Entry{};
    entry.target = &target;
    entry.events = events;
    entry.serial = m_nextSerial++;
    return entry;
}

void NotificationRules::Retire(SOCKET handle) {
    m_source.Forget(handle);
}

bool NotificationRules::Wanted(const Entry& entry, Watch watch) {
    switch (watch) {
        case Watch::kRead:
            if (entry.listening) return entry.acceptArmed && (entry.events & FD_ACCEPT);
            return entry.connected && entry.readArmed && !entry.parked && !entry.closeSeen &&
                   !entry.receiveShut && (entry.events & (FD_READ | FD_CLOSE));
        case Watch::kException:
            return entry.connected && entry.oobArmed && !entry.receiveShut &&
                   (entry.events & FD_OOB);
        case Watch::kWrite:
            return entry.connected && entry.writeArmed && (entry.events & FD_WRITE);
    }
    return false;
}

// Watches are only ever on while their event may be delivered, so a socket that stays readable
// cannot make the loop spin. The source is asked only for a change.
void NotificationRules::Sync(SOCKET handle, Entry& entry) {
    for (int i = 0; i < kWatchCount; ++i) {
        const auto watch = static_cast<Watch>(i);
        const bool wanted = Wanted(entry, watch);
        if (entry.watching[i] == wanted) continue;
        entry.watching[i] = wanted;
        m_source.SetWatch(handle, entry.serial, watch, wanted);
    }
}
