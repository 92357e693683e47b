/*
 * Plays the kernel and the event loop against the notification rules. A test changes the handles;
 * the rules answer through SetWatch, Park, WatchEnd and StartTimer, which record the request here;
 * Turn, Fire and Advance then call the rules back for what is due. Watches are keyed by descriptor
 * and carry the serial of their registration, which tells a reused number from its earlier owner.
 * The rules pointer must be set before one of these three has something to report.
 */
#include "support/FakeReadiness.h"

#include <algorithm>

namespace {

// Descriptors 0 to 2 are the standard streams.
constexpr int kFirstNumber = 3;

}  // namespace

// Takes the lowest free number from 3 up: with 3 and 5 open, the next is 4.
int FakeReadiness::Open(const Handle& state) {
    int number = kFirstNumber;
    while (m_handles.count(number)) ++number;
    m_handles[number] = state;
    return number;
}

// The handle goes even after a fault, while its watch entries stay until Forget.
void FakeReadiness::Close(int fd) {
    if (m_watches.count(fd) || m_endWatches.count(fd))
        Fault("closed while the rules still watch it", fd);
    m_handles.erase(fd);
}

// Only marks the change; the next Turn reports it. A descriptor that is not parked needs no mark,
// since Turn reads its state afresh.
void FakeReadiness::Arrived(int fd) {
    if (const auto found = m_watches.find(fd); found != m_watches.end() && found->second.parkMember)
        found->second.changed = true;
}

std::vector<int> FakeReadiness::OpenHandles() const {
    std::vector<int> fds;
    for (const auto& [fd, state] : m_handles) fds.push_back(fd);
    return fds;
}

bool FakeReadiness::WatchOn(int fd, Watch watch) const {
    const auto found = m_watches.find(fd);
    return found != m_watches.end() && found->second.on[static_cast<int>(watch)];
}

bool FakeReadiness::AnyWatchOn(int fd) const {
    const auto found = m_watches.find(fd);
    return found != m_watches.end() &&
           std::any_of(std::begin(found->second.on), std::end(found->second.on),
                       [](bool on) { return on; });
}

bool FakeReadiness::Parked(int fd) const {
    const auto found = m_watches.find(fd);
    return found != m_watches.end() && found->second.parkMember;
}

// 0 means no registration, as in SetWatch, so a real serial must not be 0.
std::uint64_t FakeReadiness::SerialOf(int fd) const {
    const auto found = m_watches.find(fd);
    return found == m_watches.end() ? 0 : found->second.serial;
}

bool FakeReadiness::IsReady(int fd, Watch watch) const {
    const auto found = m_handles.find(fd);
    if (found == m_handles.end()) return false;
    const Handle& state = found->second;
    switch (watch) {
        case Watch::Read:
            return state.listening ? state.requests > 0 : state.connection && Readable(state);
        case Watch::Exception:
            return state.connection && (state.urgent || state.error != 0);
        case Watch::Write:
            return state.connection;
    }
    return false;
}

long FakeReadiness::Fire(int fd, Watch watch) {
    const auto found = m_watches.find(fd);
    if (found == m_watches.end() || !found->second.on[static_cast<int>(watch)]) return -1;
    return Wakes({fd, found->second.serial, watch});
}

// The wake-up stays on the stack while the rules run, so Waking can name it, and a Fire from
// inside a handler nests above it.
long FakeReadiness::Wakes(const Wake& wake) {
    rules->CountWakeUp();
    m_waking.push_back(wake);
    const long delivered = rules->Ready(wake.fd, wake.serial, wake.watch);
    m_waking.pop_back();
    return delivered;
}

int FakeReadiness::Turn() {
    int wakeUps = 0;
    // Descriptors are collected first and reported afterwards, because the rules may call SetWatch
    // or Forget and so change the map being walked. The mark is cleared before the call, so that
    // an arrival during it counts for the next turn.
    std::vector<int> changed;
    for (auto& [fd, watches] : m_watches) {
        if (!watches.parkMember || !watches.changed) continue;
        watches.changed = false;
        changed.push_back(fd);
    }
    if (!changed.empty()) {
        // One wake-up covers the whole batch: three changed descriptors count once but bring three
        // calls of Changed.
        ++wakeUps;
        rules->CountWakeUp();
        for (const int fd : changed) rules->Changed(fd);
    }
    // An end or an error is reported once for each WatchEnd, unlike the level-triggered watches
    // below, which wake again for as long as the state lasts.
    std::vector<std::pair<int, std::uint64_t>> ended;
    for (auto& [fd, watch] : m_endWatches) {
        const auto found = m_handles.find(fd);
        if (watch.reported || found == m_handles.end()) continue;
        if (!found->second.end && found->second.error == 0) continue;
        watch.reported = true;
        ended.emplace_back(fd, watch.serial);
    }
    if (!ended.empty()) {
        ++wakeUps;
        rules->CountWakeUp();
        for (const auto& [fd, serial] : ended) rules->PeerEnded(fd, serial);
    }
    std::vector<Wake> due;
    for (const auto& [fd, watches] : m_watches) {
        for (int i = 0; i < kWatchCount; ++i) {
            if (watches.on[i] && IsReady(fd, static_cast<Watch>(i)))
                due.push_back({fd, watches.serial, static_cast<Watch>(i)});
        }
    }
    for (const Wake& d : due) {
        // A watch switched off or forgotten by an earlier handler of the same turn is not woken,
        // as the event loop drops a disabled notifier; what it found may be out of date, though.
        const auto found = m_watches.find(d.fd);
        if (found == m_watches.end() || found->second.serial != d.serial ||
            !found->second.on[static_cast<int>(d.watch)])
            continue;
        ++wakeUps;
        Wakes(d);
    }
    return wakeUps;
}

// The limit is needed because a state that no handler clears wakes on every turn; a write watch
// left on for an open connection is such a case.
bool FakeReadiness::Settle(int turns) {
    for (int i = 0; i < turns; ++i) {
        if (Turn() == 0) return true;
    }
    return false;
}

void FakeReadiness::Advance(int milliseconds) {
    m_now += milliseconds;
    for (;;) {
        const auto next =
            std::min_element(m_timers.begin(), m_timers.end(),
                             [](const Timer& a, const Timer& b) { return a.due < b.due; });
        if (next == m_timers.end() || next->due > m_now) return;
        // Copied and erased before the calls, since a handler may start timers and so move the
        // vector's elements. Time has already reached its new value: after Advance(50) from 0, a
        // timer of 10 started by a handler is due at 60 and waits, while one of 0 still runs out
        // in this call. Timers due at the same moment report in the order they were started.
        const Timer timer = *next;
        m_timers.erase(next);
        if (onTimeUp) onTimeUp(timer.fd, timer.serial);
        rules->TimeUp(timer.fd, timer.serial);
    }
}

int FakeReadiness::NextTimerDue() const {
    const auto next =
        std::min_element(m_timers.begin(), m_timers.end(),
                         [](const Timer& a, const Timer& b) { return a.due < b.due; });
    return next == m_timers.end() ? -1 : static_cast<int>(next->due - m_now);
}

Readiness FakeReadiness::Poll(int fd) {
    Readiness state;
    const auto found = m_handles.find(fd);
    if (found == m_handles.end()) {
        state.invalid = true;
        return state;
    }
    const Handle& h = found->second;
    if (h.pollError != 0) {
        state.error = h.pollError;
        return state;
    }
    state.readable = IsReady(fd, Watch::Read);
    state.urgent = h.urgent;
    state.failed = h.error != 0;
    return state;
}

int FakeReadiness::QueuedBytes(int fd) {
    const auto found = m_handles.find(fd);
    // With five bytes waiting and markAhead set, this gives 0 although PeekByte still finds a byte
    // and the read watch is ready.
    if (found == m_handles.end() || found->second.markAhead) return 0;
    return found->second.bytes;
}

Peeked FakeReadiness::PeekByte(int fd) {
    const auto found = m_handles.find(fd);
    if (found == m_handles.end()) return {Peeked::Error, EBADF};
    const Handle& h = found->second;
    // An error hides waiting bytes, and waiting bytes hide the end, so the end shows only once the
    // bytes are gone.
    if (h.error != 0) return {Peeked::Error, h.error};
    if (h.bytes > 0) return {Peeked::Byte, 0};
    if (h.end) return {Peeked::End, 0};
    return {Peeked::Nothing, 0};
}

void FakeReadiness::SetWatch(int fd, std::uint64_t serial, Watch watch, bool on) {
    ++m_setWatchCalls;
    if (on && !IsOpen(fd)) Fault("a watch on a fd that is not open", fd);
    Watches& watches = m_watches[fd];
    // A new entry has serial 0 and takes the caller's serial without a fault. Another serial over
    // a live one is a fault, and the fresh entry then drops the old watches and the parking too.
    if (watches.serial != serial) {
        if (watches.serial != 0) Fault("a second registration while the first is watched", fd);
        watches = Watches{};
        watches.serial = serial;
        m_registrations.emplace_back(fd, serial);
    }
    bool& current = watches.on[static_cast<int>(watch)];
    // Watches start off, so switching one off in a new registration is a fault as well.
    if (current == on) Fault("a watch asked for what it already is", fd);
    current = on;
}

bool FakeReadiness::Park(int fd) {
    if (refuseParking) return false;
    const auto found = m_watches.find(fd);
    if (found == m_watches.end()) {
        Fault("parking a fd that is not watched", fd);
        return false;
    }
    // Joining the watch reports the present state once, as an edge-triggered epoll set does.
    if (!found->second.parkMember) {
        found->second.parkMember = true;
        found->second.changed = IsReady(fd, Watch::Read);
    }
    return true;
}

// Timers are not removed, so TimeUp can still arrive with the serial of a forgotten registration.
void FakeReadiness::Forget(int fd) {
    m_watches.erase(fd);
    m_endWatches.erase(fd);
}

void FakeReadiness::WatchEnd(int fd, std::uint64_t serial) {
    if (!IsOpen(fd)) Fault("an end watch on a fd that is not open", fd);
    // Watching again replaces the entry and clears its reported mark, so an end that is already
    // there is reported once more.
    m_endWatches[fd] = EndWatch{serial, false};
}

void FakeReadiness::StartTimer(int milliseconds, int fd, std::uint64_t serial) {
    m_timers.push_back({m_now + milliseconds, fd, serial});
}

void FakeReadiness::Fault(const std::string& what, int fd) {
    faults.push_back(what + " (fd " + std::to_string(fd) + ")");
}

bool FakeReadiness::Readable(const Handle& state) const {
    return state.bytes > 0 || state.markAhead || state.end || state.error != 0;
}
