#include "support/FakeReadiness.h"

#include <algorithm>

namespace {

// Descriptors 0 to 2 are the standard streams.
constexpr SOCKET kFirstNumber = 3;

}  // namespace

SOCKET FakeReadiness::Open(const Handle& state) {
    SOCKET number = kFirstNumber;
    while (m_handles.count(number)) ++number;
    m_handles[number] = state;
    return number;
}

void FakeReadiness::Close(SOCKET handle) {
    if (m_watches.count(handle) || m_endWatches.count(handle))
        Fault("closed while the rules still watch it", handle);
    m_handles.erase(handle);
}

void FakeReadiness::Arrived(SOCKET handle) {
    if (const auto found = m_watches.find(handle);
        found != m_watches.end() && found->second.parkMember)
        found->second.changed = true;
}

std::vector<SOCKET> FakeReadiness::OpenHandles() const {
    std::vector<SOCKET> handles;
    for (const auto& [handle, state] : m_handles) handles.push_back(handle);
    return handles;
}

bool FakeReadiness::WatchOn(SOCKET handle, Watch watch) const {
    const auto found = m_watches.find(handle);
    return found != m_watches.end() && found->second.on[static_cast<int>(watch)];
}

bool FakeReadiness::AnyWatchOn(SOCKET handle) const {
    const auto found = m_watches.find(handle);
    return found != m_watches.end() &&
           std::any_of(std::begin(found->second.on), std::end(found->second.on),
                       [](bool on) { return on; });
}

bool FakeReadiness::Parked(SOCKET handle) const {
    const auto found = m_watches.find(handle);
    return found != m_watches.end() && found->second.parkMember;
}

std::uint64_t FakeReadiness::SerialOf(SOCKET handle) const {
    const auto found = m_watches.find(handle);
    return found == m_watches.end() ? 0 : found->second.serial;
}

bool FakeReadiness::IsReady(SOCKET handle, Watch watch) const {
    const auto found = m_handles.find(handle);
    if (found == m_handles.end()) return false;
    const Handle& state = found->second;
    switch (watch) {
        case Watch::kRead:
            return state.listening ? state.requests > 0 : state.connection && Readable(state);
        case Watch::kException:
            return state.connection && (state.urgent || state.error != 0);
        case Watch::kWrite:
            return state.connection;
    }
    return false;
}

long FakeReadiness::Fire(SOCKET handle, Watch watch) {
    const auto found = m_watches.find(handle);
    if (found == m_watches.end() || !found->second.on[static_cast<int>(watch)]) return -1;
    return Wakes({handle, found->second.serial, watch});
}

long FakeReadiness::Wakes(const Wake& wake) {
    rules->CountWakeUp();
    m_waking.push_back(wake);
    const long delivered = rules->Ready(wake.handle, wake.serial, wake.watch);
    m_waking.pop_back();
    return delivered;
}

int FakeReadiness::Turn() {
    int wakeUps = 0;
    std::vector<SOCKET> changed;
    for (auto& [handle, watches] : m_watches) {
        if (!watches.parkMember || !watches.changed) continue;
        watches.changed = false;
        changed.push_back(handle);
    }
    if (!changed.empty()) {
        ++wakeUps;
        rules->CountWakeUp();
        for (const SOCKET handle : changed) rules->Changed(handle);
    }
    std::vector<std::pair<SOCKET, std::uint64_t>> ended;
    for (auto& [handle, watch] : m_endWatches) {
        const auto found = m_handles.find(handle);
        if (watch.reported || found == m_handles.end()) continue;
        if (!found->second.end && found->second.error == 0) continue;
        watch.reported = true;
        ended.emplace_back(handle, watch.serial);
    }
    if (!ended.empty()) {
        ++wakeUps;
        rules->CountWakeUp();
        for (const auto& [handle, serial] : ended) rules->PeerEnded(handle, serial);
    }
    std::vector<Wake> due;
    for (const auto& [handle, watches] : m_watches) {
        for (int i = 0; i < kWatchCount; ++i) {
            if (watches.on[i] && IsReady(handle, static_cast<Watch>(i)))
                due.push_back({handle, watches.serial, static_cast<Watch>(i)});
        }
    }
    for (const Wake& d : due) {
        // A watch switched off or forgotten by an earlier handler of the same turn is not woken,
        // as the event loop drops a disabled notifier; what it found may be out of date, though.
        const auto found = m_watches.find(d.handle);
        if (found == m_watches.end() || found->second.serial != d.serial ||
            !found->second.on[static_cast<int>(d.watch)])
            continue;
        ++wakeUps;
        Wakes(d);
    }
    return wakeUps;
}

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
        const Timer timer = *next;
        m_timers.erase(next);
        if (onTimeUp) onTimeUp(timer.handle, timer.serial);
        rules->TimeUp(timer.handle, timer.serial);
    }
}

int FakeReadiness::NextTimerDue() const {
    const auto next =
        std::min_element(m_timers.begin(), m_timers.end(),
                         [](const Timer& a, const Timer& b) { return a.due < b.due; });
    return next == m_timers.end() ? -1 : static_cast<int>(next->due - m_now);
}

Readiness FakeReadiness::Poll(SOCKET handle) {
    Readiness state;
    const auto found = m_handles.find(handle);
    if (found == m_handles.end()) {
        state.invalid = true;
        return state;
    }
    const Handle& h = found->second;
    if (h.pollError != 0) {
        state.error = h.pollError;
        return state;
    }
    state.readable = IsReady(handle, Watch::kRead);
    state.urgent = h.urgent;
    state.failed = h.error != 0;
    return state;
}

int FakeReadiness::QueuedBytes(SOCKET handle) {
    const auto found = m_handles.find(handle);
    if (found == m_handles.end() || found->second.markAhead) return 0;
    return found->second.bytes;
}

Peeked FakeReadiness::PeekByte(SOCKET handle) {
    const auto found = m_handles.find(handle);
    if (found == m_handles.end()) return {Peeked::kError, WSAENOTSOCK};
    const Handle& h = found->second;
    if (h.error != 0) return {Peeked::kError, h.error};
    if (h.bytes > 0) return {Peeked::kByte, 0};
    if (h.end) return {Peeked::kEnd, 0};
    return {Peeked::kNothing, 0};
}

void FakeReadiness::SetWatch(SOCKET handle, std::uint64_t serial, Watch watch, bool on) {
    ++m_setWatchCalls;
    if (on && !IsOpen(handle)) Fault("a watch on a handle that is not open", handle);
    Watches& watches = m_watches[handle];
    if (watches.serial != serial) {
        if (watches.serial != 0) Fault("a second registration while the first is watched", handle);
        watches = Watches{};
        watches.serial = serial;
        m_registrations.emplace_back(handle, serial);
    }
    bool& current = watches.on[static_cast<int>(watch)];
    if (current == on) Fault("a watch asked for what it already is", handle);
    current = on;
}

bool FakeReadiness::Park(SOCKET handle) {
    if (refuseParking) return false;
    const auto found = m_watches.find(handle);
    if (found == m_watches.end()) {
        Fault("parking a handle that is not watched", handle);
        return false;
    }
    // Joining the watch reports the present state once, as an edge-triggered epoll set does.
    if (!found->second.parkMember) {
        found->second.parkMember = true;
        found->second.changed = IsReady(handle, Watch::kRead);
    }
    return true;
}

void FakeReadiness::Forget(SOCKET handle) {
    m_watches.erase(handle);
    m_endWatches.erase(handle);
}

void FakeReadiness::WatchEnd(SOCKET handle, std::uint64_t serial) {
    if (!IsOpen(handle)) Fault("an end watch on a handle that is not open", handle);
    m_endWatches[handle] = EndWatch{serial, false};
}

void FakeReadiness::StartTimer(int milliseconds, SOCKET handle, std::uint64_t serial) {
    m_timers.push_back({m_now + milliseconds, handle, serial});
}

void FakeReadiness::Fault(const std::string& what, SOCKET handle) {
    faults.push_back(what + " (handle " + std::to_string(handle) + ")");
}

bool FakeReadiness::Readable(const Handle& state) const {
    return state.bytes > 0 || state.markAhead || state.end || state.error != 0;
}
