// Drives the notification rules through courses of events read from the input, over the fake
// readiness source of the tests: sockets created, listening, selecting events; connection
// requests, accepts (taken in, failing for want of descriptors, refused, finding nothing);
// bytes, urgent data, the end and resets arriving; reads, shutdowns, closes, objects giving up
// their descriptor or being destroyed; turns of the loop, single wake-ups, late wake-ups of ended
// registrations, parking refused, polls failing, and time passing. Handlers act too, nested
// loops included, as the program's do. Every notification is checked against a model of the
// contract that shares nothing with the rules' own state:
//   - it reaches the object its descriptor is registered with, for an event that object selected,
//     and never once the descriptor was closed through it or the object destroyed;
//   - each event comes at most once until its re-enabling call (kAcceptEvent: accept on the
//     listener or the end of an accept back-off; kReadEvent: a read on that descriptor;
//     kOutOfBandEvent: an urgent read; all but kCloseEvent: selecting again), kCloseEvent once in
//     all;
//   - after the receiving side is shut, no kReadEvent, kOutOfBandEvent or kCloseEvent;
//   - what it says holds when it is delivered: a listening socket, bytes waiting, the end or
//     an error (the close's argument), urgent data, a connection for kWriteEvent;
//   - a data notification is delivered on the strength of the descriptor the object holds at that
//     moment: 0 when that one is readable, EBADF when it holds none, the test's error when
//     the test fails, and nothing when it holds a quiet descriptor;
//   - a late wake-up of an ended registration delivers nothing;
//   - a connection is released (closed) only once its peer has ended it, and one its object
//     holds only after its last byte; the close reaches only the object holding the connection;
// and the fake checks every request of the rules (no watch on a closed descriptor, no second
// registration of a descriptor, no request for no change). When the input is used up, timers run
// out and the loop runs until it comes to rest, which it must unless parking was refused; then
// nothing due may be left unannounced on the descriptors the objects hold. Last, every object is
// destroyed, and no watch or parking may be left.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>
#include <vector>

#include "platform/sockets/NotificationRules.h"
#include "support/FakeReadiness.h"

namespace {

constexpr int kObjects = 4;
constexpr int kMostActions = 200;
constexpr int kMostDepth = 3;
constexpr int kSettleTurns = 50;

int Slot(long event) {
    return std::countr_zero(static_cast<unsigned long>(event));
}

// What the contract says of one registration of a descriptor.
struct Registration {
    int object = 0;
    long events = 0;
    bool accepted = false;    // a connection taken in, not a socket made by selecting
    bool reselected = false;  // events selected again since it began
    bool shut = false;
    bool closeDelivered = false;
    bool delivered[6] = {};  // each event, since its re-enabling call
};

class Run;

class Object final : public NotificationTarget {
public:
    Run* run = nullptr;
    int index = 0;
    int held = -1;

    int HeldDescriptor() const override { return held; }
    void Notify(long event, int error) override;
    void Release(int fd) override;
};

enum Op {
    kCreate,
    kListen,
    kRequest,
    kWithdraw,
    kAccept,
    kData,
    kUrgent,
    kEnd,
    kReset,
    kRead,
    kReadUrgent,
    kShutdown,
    kClose,
    kDisplace,
    kSelect,
    kTurn,
    kFire,
    kStale,
    kChanged,
    kAdvance,
    kDestroy,
    kRefuseParking,
    kPollFails,
    kOpCount
};

class Run {
public:
    Run(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {
        m_world.rules = &m_rules;
        m_world.onTimeUp = [this](int fd, std::uint64_t serial) {
            // The back-off of the registration still there ends: accept is enabled again.
            if (serial == m_world.SerialOf(fd) && m_model.count(fd))
                m_model[fd].delivered[Slot(kAcceptEvent)] = false;
        };
        for (int i = 0; i < kObjects; ++i) {
            m_objects[i].run = this;
            m_objects[i].index = i;
        }
    }

    void Go() {
        while (m_actions < kMostActions) {
            const int op = Next();
            if (op < 0) break;
            Act(op % kOpCount, 0);
        }
        m_ended = true;
        for (int i = 0; i < 20 && m_world.NextTimerDue() >= 0; ++i) {
            m_world.Advance(m_world.NextTimerDue());
            m_world.Settle(kSettleTurns);
        }
        const bool rested = m_world.Settle(kSettleTurns);
        Check(rested || m_parkingRefused, "the loop comes to rest");
        if (rested) CheckNothingLeftUnannounced();
        for (Object& object : m_objects) Destroy(object);
        for (const int fd : m_world.OpenHandles()) {
            Check(!m_world.AnyWatchOn(fd) && !m_world.Parked(fd),
                  "no watch is left once every object is gone");
        }
        Check(m_world.faults.empty(), "the rules ask the source only for what is allowed");
        Check(m_rules.Counted().HandlerCalls() == m_deliveries, "every delivery is counted");
    }

    void Notified(Object& object, long event, int error) {
        const FakeReadiness::Wake* wake = m_world.Waking();
        Check(wake != nullptr, "notified only from a wake-up, never from a late one");
        const int fd = wake->fd;
        const auto found = m_model.find(fd);
        Check(found != m_model.end(), "no notification for a closed fd or a gone object");
        Registration& r = found->second;
        Check(r.object == object.index, "to the object the fd is registered with");
        Check((r.events & event) != 0, "only a selected event");
        Check(!r.delivered[Slot(event)], "once until the re-enabling call");
        Check(!r.shut || (event != kReadEvent && event != kOutOfBandEvent && event != kCloseEvent),
              "no data, urgent or close notification after the receiving side is shut");
        Check((wake->watch == Watch::Exception) == (event == kOutOfBandEvent) &&
                  (wake->watch == Watch::Write) == (event == kWriteEvent),
              "the event of the watch that woke");
        const FakeReadiness::Handle& state = m_world.At(fd);
        switch (event) {
            case kAcceptEvent:
                Check(state.listening, "connection requests only for a listening socket");
                break;
            case kReadEvent:
                Check(state.connection && state.bytes > 0 && state.error == 0, "bytes waiting");
                CheckHeldNow(object.held, fd, error);
                break;
            case kCloseEvent:
                Check(!r.closeDelivered, "the close once");
                Check(object.held == fd, "the close only to the object holding the connection");
                Check(state.error != 0 || (state.end && state.bytes == 0), "the end or an error");
                Check(error == state.error, "the close with the connection's error");
                r.closeDelivered = true;
                break;
            case kOutOfBandEvent:
                Check(state.pollError == 0 && (state.urgent || state.error == 0),
                      "urgent data, or a healthy connection whose urgent data a read passed");
                break;
            case kWriteEvent:
                Check(state.connection, "the write notification only for a connection");
                break;
            default:
                Check(false, "one of the five events");
        }
        r.delivered[Slot(event)] = true;
        ++m_deliveries;
        HandlerActs(object, event);
    }

    // As Socket::Release does: a connection whose peer has ended it is closed.
    void Released(Object& object, int fd) {
        const auto found = m_model.find(fd);
        Check(found != m_model.end() && found->second.object == object.index,
              "released by the object the fd is registered with");
        const FakeReadiness::Handle& state = m_world.At(fd);
        Check(state.connection && (state.end || state.error != 0),
              "released only once its peer has ended it");
        if (object.held == fd) {
            Check(state.error != 0 || state.bytes == 0,
                  "a connection its object holds is released only after its last byte");
            object.held = -1;
        }
        m_rules.Closing(fd);
        m_world.Close(fd);
        m_model.erase(fd);
    }

private:
    // Names the action under way (counted from 1; past the last once the input is used up), so
    // that a broken contract can be found in the input.
    void Check(bool condition, const char* what) const {
        if (condition) return;
        std::fprintf(stderr, "contract broken in action %d, %d handlers deep: %s\n", m_actions,
                     m_depth, what);
        std::abort();
    }

    int Next() { return m_pos < m_size ? m_data[m_pos++] : -1; }
    int NextOr(int fallback) {
        const int value = Next();
        return value < 0 ? fallback : value;
    }
    Object& PickObject() { return m_objects[NextOr(0) % kObjects]; }

    template <typename Pred>
    int PickHandle(Pred pred) {
        std::vector<int> fds;
        for (const int fd : m_world.OpenHandles()) {
            if (pred(m_world.At(fd))) fds.push_back(fd);
        }
        if (fds.empty()) return -1;
        return fds[static_cast<std::size_t>(NextOr(0)) % fds.size()];
    }
    int PickConnection() {
        return PickHandle([](const FakeReadiness::Handle& h) { return h.connection; });
    }

    long PickEvents() {
        const int value = NextOr(0xFF);
        // Most courses want every event; the rest any mix.
        return value >= 0x80 ? kAllEvents : value & kAllEvents;
    }

    void CheckHeldNow(int held, int notified, int error) {
        if (held == notified) {
            Check(error == 0, "a data notification for the fd held reports no error");
        } else if (!m_world.IsOpen(held)) {
            Check(error == EBADF, "with no fd held, the data notification fails");
        } else if (m_world.At(held).pollError != 0) {
            Check(error == m_world.At(held).pollError, "the error of the test of the held fd");
        } else {
            Check(m_world.IsReady(held, Watch::Read) && error == 0,
                  "never on the strength of a fd the object no longer holds");
        }
    }

    // What a handler does: mostly what the program's do, otherwise any action.
    void HandlerActs(Object& object, long event) {
        if (m_ended || m_depth >= kMostDepth || m_actions >= kMostActions) return;
        const int choice = Next();
        if (choice < 0) return;
        ++m_depth;
        if (choice >= 0x80) {
            switch (event) {
                case kReadEvent:
                    Read(object, false);
                    break;
                case kOutOfBandEvent:
                    Read(object, true);
                    break;
                case kAcceptEvent: {
                    // As the listening socket does: the slot gives up its connection, a box
                    // runs its own loop, and the request is accepted into the slot.
                    Object& slot = m_objects[(object.index + 1) % kObjects];
                    slot.held = -1;
                    m_world.Turn();
                    Accept(object, slot, NextOr(0));
                    break;
                }
                default:
                    break;
            }
        } else {
            Act(choice % kOpCount, m_depth);
        }
        --m_depth;
    }

    void Act(int op, int depth) {
        ++m_actions;
        switch (op) {
            case kCreate: {
                Object& object = PickObject();
                Close(object);
                object.held = m_world.Open();
                Select(object, PickEvents());
                break;
            }
            case kListen: {
                Object& object = PickObject();
                if (!m_world.IsOpen(object.held) || m_world.At(object.held).connection) break;
                m_world.At(object.held).listening = true;
                m_rules.Listening(object.held);
                break;
            }
            case kRequest:
            case kWithdraw: {
                const int l =
                    PickHandle([](const FakeReadiness::Handle& h) { return h.listening; });
                if (l == -1) break;
                int& requests = m_world.At(l).requests;
                requests = op == kRequest ? requests + 1 : std::max(requests - 1, 0);
                break;
            }
            case kAccept: {
                Object& listener = PickObject();
                Object& into = PickObject();
                Accept(listener, into, NextOr(0));
                break;
            }
            case kData:
            case kUrgent:
            case kEnd:
            case kReset:
                Arrive(op);
                break;
            case kRead:
            case kReadUrgent:
                Read(PickObject(), op == kReadUrgent);
                break;
            case kShutdown: {
                const int h = PickObject().held;
                if (!m_world.IsOpen(h)) break;
                m_rules.ReceiveShut(h);
                if (m_model.count(h)) m_model[h].shut = true;
                break;
            }
            case kClose:
                Close(PickObject());
                break;
            case kDisplace:
                PickObject().held = -1;
                break;
            case kSelect: {
                Object& object = PickObject();
                if (m_world.IsOpen(object.held)) Select(object, PickEvents());
                break;
            }
            case kTurn:
                if (depth < kMostDepth) m_world.Turn();
                break;
            case kFire: {
                const int h = PickHandle([](const FakeReadiness::Handle&) { return true; });
                if (h != -1 && depth < kMostDepth)
                    m_world.Fire(h, static_cast<Watch>(NextOr(0) % kWatchCount));
                break;
            }
            case kStale: {
                const auto& seen = m_world.Registrations();
                if (seen.empty()) break;
                const auto& [fd, serial] = seen[static_cast<std::size_t>(NextOr(0)) % seen.size()];
                if (serial == m_world.SerialOf(fd)) break;
                for (int w = 0; w < kWatchCount; ++w)
                    Check(m_rules.Ready(fd, serial, static_cast<Watch>(w)) == 0,
                          "a late wake-up of an ended registration delivers nothing");
                break;
            }
            case kChanged: {
                const int h = PickHandle([](const FakeReadiness::Handle&) { return true; });
                if (h != -1) m_rules.Changed(h);
                break;
            }
            case kAdvance:
                m_world.Advance(NextOr(0) % 4 * (NotificationRules::kAcceptRetryMs / 2));
                break;
            case kDestroy:
                Destroy(PickObject());
                break;
            case kRefuseParking:
                m_world.refuseParking = !m_world.refuseParking;
                m_parkingRefused = true;
                break;
            case kPollFails: {
                const int h = PickConnection();
                if (h != -1) m_world.At(h).pollError = ENETDOWN;
                break;
            }
            default:
                break;
        }
    }

    // As Socket::SelectEvents does for the descriptor the object holds.
    void Select(Object& object, long events) {
        const int h = object.held;
        m_rules.Select(h, object, events);
        const auto found = m_model.find(h);
        if (found == m_model.end() || found->second.object != object.index) {
            m_model[h] = Registration{.object = object.index, .events = events};
            return;
        }
        Registration& r = found->second;
        r.events = events;
        r.reselected = true;
        for (const long event : {kAcceptEvent, kReadEvent, kOutOfBandEvent})
            r.delivered[Slot(event)] = false;
        if (r.accepted) r.delivered[Slot(kWriteEvent)] = false;
    }

    // As Socket::Accept does. With a request waiting, `mode` picks what accept meets:
    // no descriptor to take it in (1), a request reset before it was taken in (2), or none of
    // that.
    void Accept(Object& listener, Object& into, int mode) {
        const int l = listener.held;
        if (!m_world.IsOpen(l) || &listener == &into) return;
        FakeReadiness::Handle& state = m_world.At(l);
        const bool waiting = state.listening && state.requests > 0;
        if (waiting && mode % 4 == 1) {
            m_rules.AcceptStarved(l);
            return;
        }
        m_rules.TakingInto(into);
        m_rules.AcceptCalled(l);
        if (m_model.count(l)) m_model[l].delivered[Slot(kAcceptEvent)] = false;
        if (!waiting) return;
        --state.requests;
        if (mode % 4 == 2) return;
        into.held = -1;
        const int c = m_world.Open({.connection = true});
        const long events = m_model.count(l) ? m_model[l].events : 0;
        m_rules.ConnectionAccepted(l, c, into);
        into.held = c;
        m_model[c] = Registration{.object = into.index, .events = events, .accepted = true};
    }

    // As Socket::Receive does on the descriptor the object holds.
    void Read(Object& object, bool urgent) {
        const int h = object.held;
        if (h < 0 || m_rules.IsReceiveShut(h)) return;
        if (m_world.IsOpen(h)) {
            FakeReadiness::Handle& state = m_world.At(h);
            if (urgent) {
                state.urgent = false;
                state.markAhead = false;
            } else {
                state.bytes -= std::min(state.bytes, 1 + NextOr(0) % 4);
            }
        }
        m_rules.ReceiveCalled(h, urgent);
        if (m_model.count(h))
            m_model[h].delivered[Slot(urgent ? kOutOfBandEvent : kReadEvent)] = false;
    }

    void Arrive(int op) {
        const int h = PickConnection();
        if (h == -1) return;
        FakeReadiness::Handle& state = m_world.At(h);
        if (state.end || state.error != 0) return;
        switch (op) {
            case kData:
                state.bytes += 1 + NextOr(0) % 8;
                break;
            case kUrgent:
                state.urgent = true;
                // The mark at the read position when nothing ordinary waits before it.
                if (state.bytes == 0) state.markAhead = true;
                break;
            case kEnd:
                state.end = true;
                break;
            case kReset:
                state = FakeReadiness::Handle{
                    .connection = true, .error = ECONNRESET, .pollError = state.pollError};
                break;
            default:
                break;
        }
        m_world.Arrived(h);
    }

    // As Socket::Close does.
    void Close(Object& object) {
        const int h = object.held;
        if (h == -1) return;
        object.held = -1;
        m_rules.Closing(h);
        if (m_world.IsOpen(h)) m_world.Close(h);
        m_model.erase(h);
    }

    // As the destructor of Socket does; the object is then made anew at the same place.
    void Destroy(Object& object) {
        Close(object);
        m_rules.ObjectGone(object);
        for (auto it = m_model.begin(); it != m_model.end();) {
            it = it->second.object == object.index ? m_model.erase(it) : std::next(it);
        }
    }

    // Once the loop rests, whatever is due on a descriptor an object holds has been announced.
    void CheckNothingLeftUnannounced() {
        for (const Object& object : m_objects) {
            const int h = object.held;
            const auto found = m_model.find(h);
            if (!m_world.IsOpen(h) || found == m_model.end()) continue;
            const Registration& r = found->second;
            if (r.object != object.index) continue;
            const FakeReadiness::Handle& s = m_world.At(h);
            const auto announced = [&](long event) { return r.delivered[Slot(event)]; };
            if (s.listening && (r.events & kAcceptEvent) && s.requests > 0)
                Check(announced(kAcceptEvent), "a waiting connection request is announced");
            if (!r.accepted) continue;
            if (r.events & kWriteEvent)
                Check(announced(kWriteEvent), "the write notification comes");
            if (r.shut) continue;
            if ((r.events & kReadEvent) && s.bytes > 0 && s.error == 0)
                Check(announced(kReadEvent), "waiting bytes are announced");
            if ((r.events & kOutOfBandEvent) && s.urgent && s.pollError == 0)
                Check(announced(kOutOfBandEvent), "waiting urgent data is announced");
            if ((r.events & kReadEvent) && (r.events & kCloseEvent) && !r.reselected &&
                !announced(kReadEvent) && s.bytes == 0 && (s.end || s.error != 0))
                Check(r.closeDelivered, "the end of the stream is announced");
        }
    }

    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
    int m_actions = 0;
    int m_depth = 0;
    bool m_ended = false;
    bool m_parkingRefused = false;
    std::uint64_t m_deliveries = 0;
    FakeReadiness m_world;
    NotificationRules m_rules{m_world};
    Object m_objects[kObjects];
    std::map<int, Registration> m_model;
};

void Object::Notify(long event, int error) {
    run->Notified(*this, event, error);
}

void Object::Release(int fd) {
    run->Released(*this, fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Run(data, size).Go();
    return 0;
}
