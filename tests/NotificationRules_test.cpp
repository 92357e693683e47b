// The notification rules on their own, driven by a fake readiness source: which event reaches
// an object when, what enables it again, the test on the handle held now, parking, the accept
// back-off, and that nothing is delivered for a closed handle or a gone object. No sockets, no
// event loop, no Qt.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/sockets/NotificationRules.h"
#include "support/FakeReadiness.h"

namespace {

using Delivered = std::vector<std::pair<long, int>>;

// A socket object as the rules see it: the handle it holds, and what reached it.
class Target final : public NotificationTarget {
public:
    SOCKET held = INVALID_SOCKET;
    Delivered got;
    std::function<void(long)> during;

    std::vector<SOCKET> released;
    std::function<void(SOCKET)> release;

    SOCKET HeldHandle() const override { return held; }
    void Notify(long event, int error) override {
        got.emplace_back(event, error);
        if (during) during(event);
    }
    void Release(SOCKET handle) override {
        released.push_back(handle);
        if (release) release(handle);
    }
    int Count(long event) const {
        int count = 0;
        for (const auto& [delivered, error] : got) count += delivered == event;
        return count;
    }
};

// The fake world, the rules over it, a listening socket and a client slot, and the socket
// layer's calls as CAsyncSocket makes them.
struct Rig {
    Target listener;
    Target slot;
    FakeReadiness world;
    NotificationRules rules{world};
    SOCKET listening = INVALID_SOCKET;

    // Releasing closes the handle as the socket layer does: the rules first, then the
    // descriptor, and the object holds none afterwards if it held this one.
    Rig() {
        world.rules = &rules;
        for (Target* target : {&listener, &slot}) {
            target->release = [this, target](SOCKET handle) {
                rules.Closing(handle);
                world.Close(handle);
                if (target->held == handle) target->held = INVALID_SOCKET;
            };
        }
    }
    ~Rig() {
        for (const std::string& fault : world.faults) ADD_FAILURE() << fault;
    }

    SOCKET Listen(Target& target, long events = FD_ALL_EVENTS) {
        const SOCKET handle = world.Open({.listening = true});
        target.held = handle;
        rules.Select(handle, target, events);
        rules.Listening(handle);
        return handle;
    }
    // A connection taken in from `listener` into `target`, which gives up what it held.
    SOCKET Accept(SOCKET listener, Target& target, const FakeReadiness::Handle& state = {}) {
        FakeReadiness::Handle connection = state;
        connection.connection = true;
        const SOCKET handle = world.Open(connection);
        rules.TakingInto(target);
        rules.AcceptCalled(listener);
        rules.ConnectionAccepted(listener, handle, target);
        target.held = handle;
        return handle;
    }
    void Close(Target& target) {
        rules.Closing(target.held);
        world.Close(target.held);
        target.held = INVALID_SOCKET;
    }
    // `listener` listening for `events`, and a connection in `slot` that starts with `state`;
    // unless `writeWaits`, its one write notification has come and is forgotten.
    SOCKET Connect(long events = FD_ALL_EVENTS, const FakeReadiness::Handle& state = {},
                   bool writeWaits = false) {
        listening = Listen(listener, events);
        const SOCKET connection = Accept(listening, slot, state);
        if (!writeWaits) {
            world.Fire(connection, Watch::kWrite);
            slot.got.clear();
        }
        return connection;
    }
};

using Call = void (*)(Rig&, SOCKET);

struct OnceCase {
    long event;
    Watch watch;
    void (*makeReady)(FakeReadiness::Handle&);
    Call enables;    // the re-enabling call; nullptr when only selecting again enables it
    Call leavesOff;  // a call that does not
    std::uint64_t NotificationCounts::*counted;
};

TEST(NotificationRules, EachEventIsDeliveredOnceUntilItsReEnablingCall) {
    const auto request = [](FakeReadiness::Handle& h) { h.requests = 1; };
    const auto bytes = [](FakeReadiness::Handle& h) { h.bytes = 3; };
    const auto urgent = [](FakeReadiness::Handle& h) { h.urgent = true; };
    const auto end = [](FakeReadiness::Handle& h) { h.end = true; };
    const auto nothing = [](FakeReadiness::Handle&) {};
    const Call accept = [](Rig& rig, SOCKET h) { rig.rules.AcceptCalled(h); };
    const Call read = [](Rig& rig, SOCKET h) { rig.rules.ReceiveCalled(h, false); };
    const Call readUrgent = [](Rig& rig, SOCKET h) { rig.rules.ReceiveCalled(h, true); };
    const OnceCase cases[] = {
        {FD_ACCEPT, Watch::kRead, request, accept, read, &NotificationCounts::accepts},
        {FD_READ, Watch::kRead, bytes, read, readUrgent, &NotificationCounts::receives},
        {FD_OOB, Watch::kException, urgent, readUrgent, read, &NotificationCounts::outOfBand},
        {FD_WRITE, Watch::kWrite, nothing, nullptr, read, &NotificationCounts::sends},
        {FD_CLOSE, Watch::kRead, end, nullptr, read, &NotificationCounts::closes},
    };
    for (const OnceCase& c : cases) {
        SCOPED_TRACE(c.event);
        Rig rig;
        const SOCKET connection = rig.Connect(FD_ALL_EVENTS, {}, c.event == FD_WRITE);
        const SOCKET h = c.event == FD_ACCEPT ? rig.listening : connection;
        Target& target = c.event == FD_ACCEPT ? rig.listener : rig.slot;
        c.makeReady(rig.world.At(h));
        const std::uint64_t countedBefore = rig.rules.Counted().*c.counted;

        EXPECT_EQ(rig.world.Fire(h, c.watch), c.event);
        EXPECT_EQ(target.Count(c.event), 1);
        EXPECT_EQ(rig.rules.Counted().*c.counted, countedBefore + 1);
        EXPECT_FALSE(rig.world.WatchOn(h, c.watch));
        EXPECT_TRUE(rig.world.Settle());
        c.leavesOff(rig, h);
        EXPECT_FALSE(rig.world.WatchOn(h, c.watch));
        EXPECT_TRUE(rig.world.Settle());
        EXPECT_EQ(target.Count(c.event), 1);

        int expected = 1;
        if (c.enables) {
            c.enables(rig, h);
            EXPECT_TRUE(rig.world.WatchOn(h, c.watch));
            rig.world.Settle();
            EXPECT_EQ(target.Count(c.event), ++expected);
        }
        // Selecting the events again enables every one but the close.
        rig.rules.Select(h, target, FD_ALL_EVENTS);
        EXPECT_EQ(rig.world.WatchOn(h, c.watch), c.event != FD_CLOSE);
        rig.world.Settle();
        EXPECT_EQ(target.Count(c.event), c.event == FD_CLOSE ? expected : expected + 1);
    }
}

struct WatchCase {
    long events;
    bool read;
    bool exception;
    bool write;
};

TEST(NotificationRules, AHandleIsWatchedForItsSelectedEventsOnceItListensOrIsConnected) {
    const WatchCase cases[] = {
        {FD_ALL_EVENTS, true, true, true}, {FD_READ, true, false, false},
        {FD_CLOSE, true, false, false},    {FD_OOB, false, true, false},
        {FD_WRITE, false, false, true},    {FD_ACCEPT, false, false, false},
        {0, false, false, false},
    };
    for (const WatchCase& c : cases) {
        SCOPED_TRACE(c.events);
        Rig rig;
        const SOCKET bound = rig.world.Open();
        rig.rules.Select(bound, rig.listener, c.events);
        EXPECT_FALSE(rig.world.AnyWatchOn(bound));

        rig.world.At(bound).listening = true;
        rig.rules.Listening(bound);
        EXPECT_EQ(rig.world.WatchOn(bound, Watch::kRead), (c.events & FD_ACCEPT) != 0);
        EXPECT_FALSE(rig.world.WatchOn(bound, Watch::kException));
        EXPECT_FALSE(rig.world.WatchOn(bound, Watch::kWrite));

        // The connection inherits the listener's events.
        const SOCKET connection = rig.Accept(bound, rig.slot);
        EXPECT_EQ(rig.world.WatchOn(connection, Watch::kRead), c.read);
        EXPECT_EQ(rig.world.WatchOn(connection, Watch::kException), c.exception);
        EXPECT_EQ(rig.world.WatchOn(connection, Watch::kWrite), c.write);
    }
}

TEST(NotificationRules, ReadableWithNothingToReadWaitsParkedForTheNextChange) {
    for (const bool parkingRefused : {false, true}) {
        SCOPED_TRACE(parkingRefused ? "parking refused" : "parked");
        Rig rig;
        rig.world.refuseParking = parkingRefused;
        const SOCKET c = rig.Connect();
        // An urgent byte at the read position with nothing behind it.
        rig.world.At(c).markAhead = true;

        EXPECT_EQ(rig.world.Fire(c, Watch::kRead), 0);
        EXPECT_EQ(rig.world.WatchOn(c, Watch::kRead), parkingRefused);
        // Parked, the loop comes to rest; without parking it stays busy, but misses nothing.
        EXPECT_EQ(rig.world.Settle(), !parkingRefused);
        EXPECT_TRUE(rig.slot.got.empty());

        rig.world.At(c).bytes = 2;
        rig.world.Arrived(c);
        rig.world.Settle();
        EXPECT_EQ(rig.slot.got, (Delivered{{FD_READ, 0}}));
    }
}

struct CloseCase {
    const char* name;
    FakeReadiness::Handle state;
    long events;
    Delivered expected;
    int closesAfterARead;
};

TEST(NotificationRules, TheEndOfTheStreamOrAnErrorIsTheCloseDeliveredOnce) {
    const CloseCase cases[] = {
        {"end", {.end = true}, FD_ALL_EVENTS, {{FD_CLOSE, 0}}, 1},
        {"reset", {.error = WSAECONNRESET}, FD_ALL_EVENTS, {{FD_CLOSE, WSAECONNRESET}}, 1},
        {"end behind bytes", {.bytes = 2, .end = true}, FD_ALL_EVENTS, {{FD_READ, 0}}, 1},
        {"end, close not selected", {.end = true}, FD_READ, {}, 0},
    };
    for (const CloseCase& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        const SOCKET connection = rig.Connect(c.events, c.state);
        EXPECT_TRUE(rig.world.Settle());
        EXPECT_EQ(rig.slot.got, c.expected);
        EXPECT_FALSE(rig.world.WatchOn(connection, Watch::kRead));
        // A read that takes what was there lets the close come, but never a second time: the
        // connection is released with it.
        for (int read = 0; read < 2 && rig.world.IsOpen(connection); ++read) {
            rig.world.At(connection).bytes = 0;
            rig.rules.ReceiveCalled(connection, false);
            EXPECT_TRUE(rig.world.Settle());
        }
        EXPECT_EQ(rig.slot.Count(FD_CLOSE), c.closesAfterARead);
        EXPECT_EQ(rig.slot.released, std::vector<SOCKET>{connection});
        EXPECT_FALSE(rig.world.IsOpen(connection));
        EXPECT_EQ(rig.slot.held, INVALID_SOCKET);
    }
}

enum class Leaving { kQuiet, kUnreadBytes, kShut, kWithdrawn, kTakenBack };

struct LeftCase {
    const char* name;
    Leaving how;
    bool releasedAtItsEnd;  // without a read
};

// A connection that left the slot for another is never read again: it stays open while its
// client keeps it open, and is released once its client ends it, unread bytes or not. One that
// the slot takes back before the loop runs is the slot's again, released after its last read.
TEST(NotificationRules, AConnectionThatLeftItsObjectIsReleasedWhenItsPeerEndsIt) {
    const LeftCase cases[] = {
        {"quiet", Leaving::kQuiet, true},
        {"holding unread bytes", Leaving::kUnreadBytes, true},
        {"shut down before it left", Leaving::kShut, true},
        {"for a request withdrawn before it was taken in", Leaving::kWithdrawn, true},
        {"taken back at once", Leaving::kTakenBack, false},
    };
    for (const LeftCase& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        const SOCKET left = rig.Connect();
        if (c.how == Leaving::kShut) rig.rules.ReceiveShut(left);
        SOCKET newcomer = INVALID_SOCKET;
        if (c.how == Leaving::kWithdrawn) {
            rig.slot.held = INVALID_SOCKET;
            rig.rules.TakingInto(rig.slot);
            rig.rules.AcceptCalled(rig.listening);
        } else {
            newcomer = rig.Accept(rig.listening, rig.slot);
        }
        if (c.how == Leaving::kTakenBack) {
            rig.Close(rig.slot);
            rig.slot.held = left;
        }
        if (c.how == Leaving::kUnreadBytes || c.how == Leaving::kTakenBack) {
            rig.world.At(left).bytes = 5;
            rig.world.Arrived(left);
        }
        rig.world.Advance(0);
        rig.world.Settle();
        EXPECT_TRUE(rig.world.IsOpen(left)) << "released while its client keeps it open";

        rig.world.At(left).end = true;
        rig.world.Arrived(left);
        rig.world.Settle();
        EXPECT_EQ(!rig.world.IsOpen(left), c.releasedAtItsEnd);
        EXPECT_EQ(rig.slot.Count(FD_CLOSE), 0)
            << "the end of a connection the slot no longer holds";
        if (c.how != Leaving::kTakenBack) {
            EXPECT_EQ(rig.slot.held, newcomer);
            if (newcomer != INVALID_SOCKET) {
                EXPECT_TRUE(rig.world.IsOpen(newcomer));
            }
            continue;
        }
        rig.world.At(left).bytes = 0;
        rig.rules.ReceiveCalled(left, false);
        rig.world.Settle();
        EXPECT_EQ(rig.slot.Count(FD_CLOSE), 1);
        EXPECT_FALSE(rig.world.IsOpen(left));
        EXPECT_EQ(rig.slot.held, INVALID_SOCKET);
    }
}

enum class Held { kSame, kNone, kReadable, kQuiet, kPollFails, kNoDescriptor };

struct HeldCase {
    const char* name;
    Held held;
    long events;
    Delivered expected;
};

TEST(NotificationRules, DataIsDeliveredOnTheStrengthOfTheHandleTheObjectHoldsNow) {
    const HeldCase cases[] = {
        {"the notified handle", Held::kSame, FD_ALL_EVENTS, {{FD_READ, 0}}},
        {"none", Held::kNone, FD_ALL_EVENTS, {{FD_READ, WSAENOTSOCK}}},
        {"another, readable", Held::kReadable, FD_ALL_EVENTS, {{FD_READ, 0}}},
        {"another, quiet", Held::kQuiet, FD_ALL_EVENTS, {}},
        {"another, whose test fails", Held::kPollFails, FD_ALL_EVENTS, {{FD_READ, WSAENETDOWN}}},
        {"a number that is no open descriptor",
         Held::kNoDescriptor,
         FD_ALL_EVENTS,
         {{FD_READ, WSAENOTSOCK}}},
        {"the notified handle, read not selected", Held::kSame, FD_CLOSE, {}},
    };
    for (const HeldCase& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        const SOCKET notified = rig.Connect(c.events, {.bytes = 3});
        const SOCKET l = rig.listening;
        switch (c.held) {
            case Held::kSame:
                break;
            case Held::kNone:
                rig.slot.held = INVALID_SOCKET;
                break;
            case Held::kReadable:
                rig.Accept(l, rig.slot, {.bytes = 1});
                break;
            case Held::kQuiet:
                rig.Accept(l, rig.slot);
                break;
            case Held::kPollFails:
                rig.Accept(l, rig.slot, {.pollError = WSAENETDOWN});
                break;
            case Held::kNoDescriptor:
                rig.slot.held = 99;
                break;
        }
        EXPECT_EQ(rig.world.Fire(notified, Watch::kRead),
                  c.expected.empty() ? 0 : c.expected[0].first);
        EXPECT_EQ(rig.slot.got, c.expected);
        // Delivered or not, the event waits for a read on the notified handle.
        EXPECT_FALSE(rig.world.WatchOn(notified, Watch::kRead));
        rig.rules.ReceiveCalled(notified, false);
        EXPECT_TRUE(rig.world.WatchOn(notified, Watch::kRead));
    }
}

TEST(NotificationRules, ClosingAHandleDropsItsNotificationsEvenThoseAlreadyDue) {
    Target a;
    Target b;
    Target later;
    Rig rig;
    const SOCKET l = rig.Listen(rig.listener);
    const SOCKET first = rig.Accept(l, a);
    const SOCKET second = rig.Accept(l, b);
    EXPECT_TRUE(rig.world.Settle());
    std::map<SOCKET, std::uint64_t> serials = {{first, rig.world.SerialOf(first)},
                                               {second, rig.world.SerialOf(second)}};
    a.during = [&](long event) {
        if (event == FD_READ) rig.Close(b);
    };
    b.during = [&](long event) {
        if (event == FD_READ) rig.Close(a);
    };
    // Both are readable in the same turn: whichever is delivered first closes the other.
    rig.world.At(first).bytes = 1;
    rig.world.At(second).bytes = 1;
    EXPECT_TRUE(rig.world.Settle());
    EXPECT_EQ(a.Count(FD_READ) + b.Count(FD_READ), 1);

    // A wake-up of the closed registration that comes late, its number taken since by another
    // connection with bytes of its own, delivers nothing; the new registration is notified.
    const SOCKET closed = a.held == INVALID_SOCKET ? first : second;
    ASSERT_EQ(rig.Accept(l, later, {.bytes = 1}), closed);
    EXPECT_EQ(rig.rules.Ready(closed, serials[closed], Watch::kRead), 0);
    EXPECT_TRUE(later.got.empty());
    EXPECT_EQ(rig.world.Fire(closed, Watch::kRead), FD_READ);
}

TEST(NotificationRules, ARequestThatCannotBeTakenInIsAnnouncedAgainAfterTheBackOff) {
    Rig rig;
    const SOCKET l = rig.Listen(rig.listener);
    rig.world.At(l).requests = 1;
    // Each accept fails for want of descriptors, leaving the request waiting.
    rig.listener.during = [&](long) { rig.rules.AcceptStarved(l); };
    EXPECT_TRUE(rig.world.Settle());
    EXPECT_EQ(rig.listener.Count(FD_ACCEPT), 1);
    EXPECT_EQ(rig.world.NextTimerDue(), NotificationRules::kAcceptRetryMs);

    rig.world.Advance(NotificationRules::kAcceptRetryMs - 1);
    EXPECT_TRUE(rig.world.Settle());
    EXPECT_EQ(rig.listener.Count(FD_ACCEPT), 1);
    rig.world.Advance(1);
    EXPECT_TRUE(rig.world.Settle());
    EXPECT_EQ(rig.listener.Count(FD_ACCEPT), 2);
}

TEST(NotificationRules, ABackOffThatRunsOutAfterItsListenerClosedLeavesTheNumbersNewOwnerAlone) {
    Target next;
    Rig rig;
    const SOCKET l = rig.Listen(rig.listener);
    rig.world.At(l).requests = 1;
    rig.listener.during = [&](long) { rig.rules.AcceptStarved(l); };
    EXPECT_TRUE(rig.world.Settle());
    rig.Close(rig.listener);

    const SOCKET again = rig.Listen(next);
    ASSERT_EQ(again, l);
    rig.world.At(again).requests = 1;
    EXPECT_TRUE(rig.world.Settle());
    EXPECT_EQ(next.Count(FD_ACCEPT), 1);
    rig.world.Advance(NotificationRules::kAcceptRetryMs);
    EXPECT_FALSE(rig.world.WatchOn(again, Watch::kRead));
    EXPECT_EQ(next.Count(FD_ACCEPT), 1);
}

struct UrgentCase {
    const char* name;
    FakeReadiness::Handle state;
    bool delivered;
};

TEST(NotificationRules, TheExceptionWatchAnnouncesUrgentDataButNotAFailedConnection) {
    const UrgentCase cases[] = {
        {"urgent data", {.urgent = true}, true},
        {"urgent data that a read has passed", {}, true},
        {"a failed connection", {.error = WSAECONNRESET}, false},
        {"urgent data on a failed connection", {.urgent = true, .error = WSAECONNRESET}, true},
        {"a poll that fails", {.urgent = true, .pollError = WSAENETDOWN}, false},
    };
    for (const UrgentCase& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        const SOCKET connection = rig.Connect(FD_ALL_EVENTS, c.state);
        EXPECT_EQ(rig.world.Fire(connection, Watch::kException), c.delivered ? FD_OOB : 0);
        EXPECT_EQ(rig.slot.Count(FD_OOB), c.delivered ? 1 : 0);
        EXPECT_FALSE(rig.world.WatchOn(connection, Watch::kException));
    }
}

TEST(NotificationRules, AfterTheReceivingSideIsShutOnlyTheWriteNotificationComes) {
    Rig rig;
    const SOCKET connection = rig.Connect(FD_ALL_EVENTS, {}, true);
    rig.rules.ReceiveShut(connection);
    EXPECT_TRUE(rig.rules.IsReceiveShut(connection));
    EXPECT_FALSE(rig.rules.IsReceiveShut(rig.world.Open()));
    EXPECT_FALSE(rig.world.WatchOn(connection, Watch::kRead));
    EXPECT_FALSE(rig.world.WatchOn(connection, Watch::kException));

    FakeReadiness::Handle& state = rig.world.At(connection);
    state.bytes = 3;
    state.urgent = true;
    state.end = true;
    rig.rules.ReceiveCalled(connection, false);
    rig.rules.ReceiveCalled(connection, true);
    EXPECT_TRUE(rig.world.Settle());
    EXPECT_EQ(rig.slot.got, (Delivered{{FD_WRITE, 0}}));
}

TEST(NotificationRules, TheReadWatchStaysOnThroughAHandlerThatReads) {
    Rig rig;
    const SOCKET connection = rig.Connect();
    rig.slot.during = [&](long event) {
        if (event != FD_READ) return;
        --rig.world.At(connection).bytes;
        rig.rules.ReceiveCalled(connection, false);
    };
    const int watchCalls = rig.world.SetWatchCalls();
    rig.world.At(connection).bytes = 3;
    EXPECT_TRUE(rig.world.Settle());
    EXPECT_EQ(rig.slot.Count(FD_READ), 3);
    // Never switched off and on again, which would register it anew with the loop each time.
    EXPECT_EQ(rig.world.SetWatchCalls(), watchCalls);
}

TEST(NotificationRules, AHandlerThatRunsTheLoopBeforeItsReadIsNotEnteredAgain) {
    Rig rig;
    const SOCKET connection = rig.Connect();
    int wakeUpsInside = -1;
    std::size_t deliveredInside = 0;
    rig.slot.during = [&](long event) {
        if (event != FD_READ || wakeUpsInside >= 0) return;
        // As a message box opened by the handler would, with the bytes still waiting.
        const std::size_t before = rig.slot.got.size();
        wakeUpsInside = 0;
        for (int turn = 0; turn < 3; ++turn) wakeUpsInside += rig.world.Turn();
        deliveredInside = rig.slot.got.size() - before;
        --rig.world.At(connection).bytes;
        rig.rules.ReceiveCalled(connection, false);
    };
    rig.world.At(connection).bytes = 2;
    rig.world.Turn();
    EXPECT_EQ(deliveredInside, 0u);
    // The one wake-up that switches the waiting event off; no spinning.
    EXPECT_EQ(wakeUpsInside, 1);
    // The read left a byte waiting, so the next notification follows.
    EXPECT_TRUE(rig.world.Settle());
    EXPECT_EQ(rig.slot.Count(FD_READ), 2);
}

TEST(NotificationRules, AGoneObjectIsNotifiedOfNoHandleThatWasRegisteredWithIt) {
    Target gone;
    Target other;
    Rig rig;
    const SOCKET l = rig.Listen(rig.listener);
    const SOCKET displaced = rig.Accept(l, gone);
    const std::uint64_t displacedSerial = rig.world.SerialOf(displaced);
    const SOCKET held = rig.Accept(l, gone);
    const SOCKET others = rig.Accept(l, other);
    rig.rules.ObjectGone(gone);
    EXPECT_FALSE(rig.world.AnyWatchOn(displaced));
    EXPECT_FALSE(rig.world.AnyWatchOn(held));

    for (const SOCKET h : {displaced, held, others}) rig.world.At(h).bytes = 1;
    EXPECT_TRUE(rig.world.Settle());
    EXPECT_EQ(rig.rules.Ready(displaced, displacedSerial, Watch::kRead), 0);
    EXPECT_TRUE(gone.got.empty());
    EXPECT_EQ(other.Count(FD_WRITE), 1);
    EXPECT_EQ(other.Count(FD_READ), 1);
    // Its handles stay open.
    EXPECT_TRUE(rig.world.IsOpen(displaced));
    EXPECT_TRUE(rig.world.IsOpen(held));
}

}  // namespace
