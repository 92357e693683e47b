#pragma once
// Sockets and an event loop played by hand for the notification rules: descriptors whose state a
// test sets (requests waiting, bytes, urgent data, the end, an error), and the watches, parking,
// end watches and timers that the rules ask for, run one turn at a time. Every request of the rules
// is checked against the world: a watch on a descriptor that is not open, two registrations of one
// descriptor at once, or a descriptor closed while still watched is noted in `faults`.
// No Qt, no sockets.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/sockets/NotificationRules.h"
#include "platform/sockets/ReadinessSource.h"

class FakeReadiness final : public ReadinessSource {
public:
    struct Handle {
        bool listening = false;
        bool connection = false;
        int requests = 0;        // listening: connection requests waiting
        int bytes = 0;           // connection: ordinary bytes waiting
        bool markAhead = false;  // an urgent mark at the read position: the count sees nothing
        bool urgent = false;     // urgent data waiting
        bool end = false;        // the peer has closed
        int error = 0;           // a connection error (socket error code)
        int pollError = 0;       // a poll of this descriptor fails with this error
    };

    // The rules that the watches, parking and timers report to; set before they run.
    NotificationRules* rules = nullptr;
    // Called as a timer runs out, just before the rules hear of it.
    std::function<void(int, std::uint64_t)> onTimeUp;
    std::vector<std::string> faults;
    bool refuseParking = false;

    // The world. Numbers are taken lowest first, as the kernel does, so they are reused.
    int Open(const Handle& state);
    int Open() { return Open(Handle{}); }
    // Fails (a fault) while the rules still watch the descriptor.
    void Close(int fd);
    bool IsOpen(int fd) const { return m_handles.count(fd) != 0; }
    // The state of an open descriptor; a change that brings something to read wakes it if parked.
    Handle& At(int fd) { return m_handles.at(fd); }
    void Arrived(int fd);
    std::vector<int> OpenHandles() const;

    // The watches as the rules left them.
    bool WatchOn(int fd, Watch watch) const;
    bool AnyWatchOn(int fd) const;
    bool Parked(int fd) const;
    // Whether the rules wait for the end of `fd` (WatchEnd, until forgotten).
    bool EndWatched(int fd) const { return m_endWatches.count(fd) != 0; }
    std::uint64_t SerialOf(int fd) const;
    int SetWatchCalls() const { return m_setWatchCalls; }
    // Every registration the rules have named, ended ones included, in order of first mention.
    const std::vector<std::pair<int, std::uint64_t>>& Registrations() const {
        return m_registrations;
    }
    bool IsReady(int fd, Watch watch) const;

    // The loop. Fire wakes one watch if it is on (returns what the rules delivered, -1 when the
    // watch is off); Turn reports the parked descriptors that changed and then wakes every watch
    // that is on and finds its descriptor ready, as one poll of a level-triggered loop sees them,
    // and returns the wake-ups; Settle runs turns until one wakes nothing, at most `turns`.
    long Fire(int fd, Watch watch);
    // The wake-up whose call of the rules is under way, innermost first; nullptr when none is.
    struct Wake {
        int fd;
        std::uint64_t serial;
        Watch watch;
    };
    const Wake* Waking() const { return m_waking.empty() ? nullptr : &m_waking.back(); }
    int Turn();
    bool Settle(int turns = 100);
    // Time, in milliseconds: timers that have run out report, in order.
    void Advance(int milliseconds);
    // Milliseconds until the next timer runs out, -1 when none is running.
    int NextTimerDue() const;

    // ReadinessSource
    Readiness Poll(int fd) override;
    int QueuedBytes(int fd) override;
    Peeked PeekByte(int fd) override;
    void SetWatch(int fd, std::uint64_t serial, Watch watch, bool on) override;
    bool Park(int fd) override;
    void Forget(int fd) override;
    void StartTimer(int milliseconds, int fd, std::uint64_t serial) override;
    void WatchEnd(int fd, std::uint64_t serial) override;

private:
    struct EndWatch {
        std::uint64_t serial = 0;
        bool reported = false;
    };
    struct Watches {
        std::uint64_t serial = 0;
        bool on[kWatchCount] = {};
        bool parkMember = false;  // known to the parking watch, until forgotten
        bool changed = false;     // changed since it was parked
    };
    struct Timer {
        long due;
        int fd;
        std::uint64_t serial;
    };

    long Wakes(const Wake& wake);
    void Fault(const std::string& what, int fd);
    bool Readable(const Handle& state) const;

    std::map<int, Handle> m_handles;
    std::map<int, Watches> m_watches;
    std::map<int, EndWatch> m_endWatches;
    std::vector<Timer> m_timers;
    std::vector<Wake> m_waking;
    std::vector<std::pair<int, std::uint64_t>> m_registrations;
    long m_now = 0;
    int m_setWatchCalls = 0;
};
