// The notification rules on their own, driven by a fake readiness source: which event reaches
// an object when, what enables it again, the test on the descriptor held now, parking, the accept
// back-off, and that nothing is delivered for a closed descriptor or a gone object. No sockets, no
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

// A socket object as the rules see it: the descriptor it holds, and what reached it.
class Target final : public NotificationTarget {
public:
    int held = -1;
    Delivered got;
    std::function<void(long)> during;

    std::vector<int> released;
    std::function<void(int)> release;

    int HeldDescriptor() const override { return held; }
    void Notify(long event, int error) override {
        got.emplace_back(event, error);
        if (during) during(event);
    }
    void Release(int fd) override {
        released.push_back(fd);
        if (release) release(fd);
    }
    int Count(long event) const {
        int count = 0;
        for (const auto& [delivered, error] : got) count += delivered == event;
        return count;
    }
};

// The fake world, the rules over it, a listening socket and a client slot, and the socket
// layer's calls as Socket makes them.
struct Rig {
    Target listener;
    Target slot;
    FakeReadiness world;
    NotificationRules rules{world};
    int listening = -1;

    // Releasing closes the descriptor as the socket layer does: the rules first, then the
    // descriptor, and the object holds none afterwards if it held this one.
    Rig() {
        world.rules = &rules;
        for (Target* target : {&listener, &slot}) {
            target->release = [this, target](int fd) {
                rules.Closing(fd);
                world.Close(fd);
                if (target->held == fd) target->held = -1;
            };
        }
    }
    ~Rig() {
        for (const std::string& fault : world.faults) ADD_FAILURE() << fault;
    }

    int Listen(Target& target, long events = kAllEvents) {
        const int fd = world.Open({.listening = true});
        target.held = fd;
        rules.Select(fd, target, events);
        rules.Listening(fd);
        return fd;
    }
    // A connection taken in from `listener` into `target`, which gives up what it held.
    int Accept(int listener, Target& target, const FakeReadiness::Handle& state = {}) {
        FakeReadiness::Handle connection = state;
        connection.connection = true;
        const int fd = world.Open(connection);
        rules.TakingInto(target);
        rules.AcceptCalled(listener);
        rules.ConnectionAccepted(listener, fd, target);
        target.held = fd;
        return fd;
    }
    void Close(Target& target) {
        rules.Closing(target.held);
        world.Close(target.held);
        target.held = -1;
    }
    // `listener` listening for `events`, and a connection in `slot` that starts with `state`;
    // unless `writeWaits`, its one write notification has come and is forgotten.
    int Connect(long events = kAllEvents, const FakeReadiness::Handle& state = {},
                bool writeWaits = false) {
        listening = Listen(listener, events);
        const int connection = Accept(listening, slot, state);
        if (!writeWaits) {
            world.Fire(connection, Watch::Write);
            slot.got.clear();
        }
        return connection;
    }
};

using Call = void (*)(Rig&, int);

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
    const Call accept = [](Rig& rig, int h) { rig.rules.AcceptCalled(h); };
    const Call read = [](Rig& rig, int h) { rig.rules.ReceiveCalled(h, false); };
    const Call readUrgent = [](Rig& rig, int h) { rig.rules.ReceiveCalled(h, true); };
    const OnceCase cases[] = {
        {kAcceptEvent, Watch::Read, request, accept, read, &NotificationCounts::accepts},
        {kReadEvent, Watch::Read, bytes, read, readUrgent, &NotificationCounts::receives},
        {kOutOfBandEvent, Watch::Exception, urgent, readUrgent, read,
         &NotificationCounts::outOfBand},
        {kWriteEvent, Watch::Write, nothing, nullptr, read, &NotificationCounts::sends},
        {kCloseEvent, Watch::Read, end, nullptr, read, &NotificationCounts::closes},
    };
    for (const OnceCase& c : cases) {
        SCOPED_TRACE(c.event);
        Rig rig;
        const int connection = rig.Connect(kAllEvents, {}, c.event == kWriteEvent);
        const int h = c.event == kAcceptEvent ? rig.listening : connection;
        Target& target = c.event == kAcceptEvent ? rig.listener : rig.slot;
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
        rig.rules.Select(h, target, kAllEvents);
        EXPECT_EQ(rig.world.WatchOn(h, c.watch), c.event != kCloseEvent);
        rig.world.Settle();
        EXPECT_EQ(target.Count(c.event), c.event == kCloseEvent ? expected : expected + 1);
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
        {kAllEvents, true, true, true},    {kReadEvent, true, false, false},
        {kCloseEvent, true, false, false}, {kOutOfBandEvent, false, true, false},
        {kWriteEvent, false, false, true}, {kAcceptEvent, false, false, false},
        {0, false, false, false},
    };
    for (const WatchCase& c : cases) {
        SCOPED_TRACE(c.events);
        Rig rig;
        const int bound = rig.world.Open();
        rig.rules.Select(bound, rig.listener, c.events);
        EXPECT_FALSE(rig.world.AnyWatchOn(bound));

        rig.world.At(bound).listening = true;
        rig.rules.Listening(bound);
        EXPECT_EQ(rig.world.WatchOn(bound, Watch::Read), (c.events & kAcceptEvent) != 0);
        EXPECT_FALSE(rig.world.WatchOn(bound, Watch::Exception));
        EXPECT_FALSE(rig.world.WatchOn(bound, Watch::Write));

        // The connection inherits the listener's events.
        const int connection = rig.Accept(bound, rig.slot);
        EXPECT_EQ(rig.world.WatchOn(connection, Watch::Read), c.read);
        EXPECT_EQ(rig.world.WatchOn(connection, Watch::Exception), c.exception);
        EXPECT_EQ(rig.world.WatchOn(connection, Watch::Write), c.write);
    }
}

TEST(NotificationRules, ReadableWithNothingToReadWaitsParkedForTheNextChange) {
    for (const bool parkingRefused : {false, true}) {
        SCOPED_TRACE(parkingRefused ? "parking refused" : "parked");
        Rig rig;
        rig.world.refuseParking = parkingRefused;
        const int c = rig.Connect();
        // An urgent byte at the read position with nothing behind it.
        rig.world.At(c).markAhead = true;

        EXPECT_EQ(rig.world.Fire(c, Watch::Read), 0);
        EXPECT_EQ(rig.world.WatchOn(c, Watch::Read), parkingRefused);
        // Parked, the loop comes to rest; without parking it stays busy, but misses nothing.
        EXPECT_EQ(rig.world.Settle(), !parkingRefused);
        EXPECT_TRUE(rig.slot.got.empty());

        rig.world.At(c).bytes = 2;
        rig.world.Arrived(c);
        rig.world.Settle();
        EXPECT_EQ(rig.slot.got, (Delivered{{kReadEvent, 0}}));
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
        {"end", {.end = true}, kAllEvents, {{kCloseEvent, 0}}, 1},
        {"reset", {.error = ECONNRESET}, kAllEvents, {{kCloseEvent, ECONNRESET}}, 1},
        {"end behind bytes", {.bytes = 2, .end = true}, kAllEvents, {{kReadEvent, 0}}, 1},
        {"end, close not selected", {.end = true}, kReadEvent, {}, 0},
    };
    for (const CloseCase& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        const int connection = rig.Connect(c.events, c.state);
        EXPECT_TRUE(rig.world.Settle());
        EXPECT_EQ(rig.slot.got, c.expected);
        EXPECT_FALSE(rig.world.WatchOn(connection, Watch::Read));
        // A read that takes what was there lets the close come, but never a second time: the
        // connection is released with it.
        for (int read = 0; read < 2 && rig.world.IsOpen(connection); ++read) {
            rig.world.At(connection).bytes = 0;
            rig.rules.ReceiveCalled(connection, false);
            EXPECT_TRUE(rig.world.Settle());
        }
        EXPECT_EQ(rig.slot.Count(kCloseEvent), c.closesAfterARead);
        EXPECT_EQ(rig.slot.released, std::vector<int>{connection});
        EXPECT_FALSE(rig.world.IsOpen(connection));
        EXPECT_EQ(rig.slot.held, -1);
    }
}

enum class Leaving { Quiet, UnreadBytes, Shut, Withdrawn, TakenBack };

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
        {"quiet", Leaving::Quiet, true},
        {"holding unread bytes", Leaving::UnreadBytes, true},
        {"shut down before it left", Leaving::Shut, true},
        {"for a request withdrawn before it was taken in", Leaving::Withdrawn, true},
        {"taken back at once", Leaving::TakenBack, false},
    };
    for (const LeftCase& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        const int left = rig.Connect();
        if (c.how == Leaving::Shut) rig.rules.ReceiveShut(left);
        int newcomer = -1;
        if (c.how == Leaving::Withdrawn) {
            rig.slot.held = -1;
            rig.rules.TakingInto(rig.slot);
            rig.rules.AcceptCalled(rig.listening);
        } else {
            newcomer = rig.Accept(rig.listening, rig.slot);
        }
        if (c.how == Leaving::TakenBack) {
            rig.Close(rig.slot);
            rig.slot.held = left;
        }
        if (c.how == Leaving::UnreadBytes || c.how == Leaving::TakenBack) {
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
        EXPECT_EQ(rig.slot.Count(kCloseEvent), 0)
            << "the end of a connection the slot no longer holds";
        if (c.how != Leaving::TakenBack) {
            EXPECT_EQ(rig.slot.held, newcomer);
            if (newcomer != -1) {
                EXPECT_TRUE(rig.world.IsOpen(newcomer));
            }
            continue;
        }
        rig.world.At(left).bytes = 0;
        rig.rules.ReceiveCalled(left, false);
        rig.world.Settle();
        EXPECT_EQ(rig.slot.Count(kCloseEvent), 1);
        EXPECT_FALSE(rig.world.IsOpen(left));
        EXPECT_EQ(rig.slot.held, -1);
    }
}

enum class Held { Same, None, Readable, Quiet, PollFails, NoDescriptor };

struct HeldCase {
    const char* name;
    Held held;
    long events;
    Delivered expected;
};

TEST(NotificationRules, DataIsDeliveredOnTheStrengthOfTheHandleTheObjectHoldsNow) {
    const HeldCase cases[] = {
        {"the notified fd", Held::Same, kAllEvents, {{kReadEvent, 0}}},
        {"none", Held::None, kAllEvents, {{kReadEvent, EBADF}}},
        {"another, readable", Held::Readable, kAllEvents, {{kReadEvent, 0}}},
        {"another, quiet", Held::Quiet, kAllEvents, {}},
        {"another, whose test fails", Held::PollFails, kAllEvents, {{kReadEvent, ENETDOWN}}},
        {"a number that is no open descriptor",
         Held::NoDescriptor,
         kAllEvents,
         {{kReadEvent, EBADF}}},
        {"the notified fd, read not selected", Held::Same, kCloseEvent, {}},
    };
    for (const HeldCase& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        const int notified = rig.Connect(c.events, {.bytes = 3});
        const int l = rig.listening;
        switch (c.held) {
            case Held::Same:
                break;
            case Held::None:
                rig.slot.held = -1;
                break;
            case Held::Readable:
                rig.Accept(l, rig.slot, {.bytes = 1});
                break;
            case Held::Quiet:
                rig.Accept(l, rig.slot);
                break;
            case Held::PollFails:
                rig.Accept(l, rig.slot, {.pollError = ENETDOWN});
                break;
            case Held::NoDescriptor:
                rig.slot.held = 99;
                break;
        }
        EXPECT_EQ(rig.world.Fire(notified, Watch::Read),
                  c.expected.empty() ? 0 : c.expected[0].first);
        EXPECT_EQ(rig.slot.got, c.expected);
        // Delivered or not, the event waits for a read on the notified descriptor.
        EXPECT_FALSE(rig.world.WatchOn(notified, Watch::Read));
        rig.rules.ReceiveCalled(notified, false);
        EXPECT_TRUE(rig.world.WatchOn(notified, Watch::Read));
    }
}

TEST(NotificationRules, ClosingAHandleDropsItsNotificationsEvenThoseAlreadyDue) {
    Target a;
    Target b;
    Target later;
    Rig rig;
    const int l = rig.Listen(rig.listener);
    const int first = rig.Accept(l, a);
    const int second = rig.Accept(l, b);
    EXPECT_TRUE(rig.world.Settle());
    std::map<int, std::uint64_t> serials = {{first, rig.world.SerialOf(first)},
                                            {second, rig.world.SerialOf(second)}};
    a.during = [&](long event) {
        if (event == kReadEvent) rig.Close(b);
    };
    b.during = [&](long event) {
        if (event == kReadEvent) rig.Close(a);
    };
    // Both are readable in the same turn: whichever is delivered first closes the other.
    rig.world.At(first).bytes = 1;
    rig.world.At(second).bytes = 1;
    EXPECT_TRUE(rig.world.Settle());
    EXPECT_EQ(a.Count(kReadEvent) + b.Count(kReadEvent), 1);

    // A wake-up of the closed registration that comes late, its number taken since by another
    // connection with bytes of its own, delivers nothing; the new registration is notified.
    const int closed = a.held == -1 ? first : second;
    ASSERT_EQ(rig.Accept(l, later, {.bytes = 1}), closed);
    EXPECT_EQ(rig.rules.Ready(closed, serials[closed], Watch::Read), 0);
    EXPECT_TRUE(later.got.empty());
    EXPECT_EQ(rig.world.Fire(closed, Watch::Read), kReadEvent);
}

TEST(NotificationRules, ARequestThatCannotBeTakenInIsAnnouncedAgainAfterTheBackOff) {
    Rig rig;
    const int l = rig.Listen(rig.listener);
    rig.world.At(l).requests = 1;
    // Each accept fails for want of descriptors, leaving the request waiting.
    rig.listener.during = [&](long) { rig.rules.AcceptStarved(l); };
    EXPECT_TRUE(rig.world.Settle());
    EXPECT_EQ(rig.listener.Count(kAcceptEvent), 1);
    EXPECT_EQ(rig.world.NextTimerDue(), NotificationRules::kAcceptRetryMs);

    rig.world.Advance(NotificationRules::kAcceptRetryMs - 1);
    EXPECT_TRUE(rig.world.Settle());
    EXPECT_EQ(rig.listener.Count(kAcceptEvent), 1);
    rig.world.Advance(1);
    EXPECT_TRUE(rig.world.Settle());
    EXPECT_EQ(rig.listener.Count(kAcceptEvent), 2);
}

TEST(NotificationRules, ABackOffThatRunsOutAfterItsListenerClosedLeavesTheNumbersNewOwnerAlone) {
    Target next;
    Rig rig;
    const int l = rig.Listen(rig.listener);
    rig.world.At(l).requests = 1;
    rig.listener.during = [&](long) { rig.rules.AcceptStarved(l); };
    EXPECT_TRUE(rig.world.Settle());
    rig.Close(rig.listener);

    const int again = rig.Listen(next);
    ASSERT_EQ(again, l);
    rig.world.At(again).requests = 1;
    EXPECT_TRUE(rig.world.Settle());
    EXPECT_EQ(next.Count(kAcceptEvent), 1);
    rig.world.Advance(NotificationRules::kAcceptRetryMs);
    EXPECT_FALSE(rig.world.WatchOn(again, Watch::Read));
    EXPECT_EQ(next.Count(kAcceptEvent), 1);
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
        {"a failed connection", {.error = ECONNRESET}, false},
        {"urgent data on a failed connection", {.urgent = true, .error = ECONNRESET}, true},
        {"a poll that fails", {.urgent = true, .pollError = ENETDOWN}, false},
    };
    for (const UrgentCase& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        const int connection = rig.Connect(kAllEvents, c.state);
        EXPECT_EQ(rig.world.Fire(connection, Watch::Exception), c.delivered ? kOutOfBandEvent : 0);
        EXPECT_EQ(rig.slot.Count(kOutOfBandEvent), c.delivered ? 1 : 0);
        EXPECT_FALSE(rig.world.WatchOn(connection, Watch::Exception));
    }
}

TEST(NotificationRules, AfterTheReceivingSideIsShutOnlyTheWriteNotificationComes) {
    Rig rig;
    const int connection = rig.Connect(kAllEvents, {}, true);
    rig.rules.ReceiveShut(connection);
    EXPECT_TRUE(rig.rules.IsReceiveShut(connection));
    EXPECT_FALSE(rig.rules.IsReceiveShut(rig.world.Open()));
    EXPECT_FALSE(rig.world.WatchOn(connection, Watch::Read));
    EXPECT_FALSE(rig.world.WatchOn(connection, Watch::Exception));

    FakeReadiness::Handle& state = rig.world.At(connection);
    state.bytes = 3;
    state.urgent = true;
    state.end = true;
    rig.rules.ReceiveCalled(connection, false);
    rig.rules.ReceiveCalled(connection, true);
    EXPECT_TRUE(rig.world.Settle());
    EXPECT_EQ(rig.slot.got, (Delivered{{kWriteEvent, 0}}));
}

TEST(NotificationRules, TheReadWatchStaysOnThroughAHandlerThatReads) {
    Rig rig;
    const int connection = rig.Connect();
    rig.slot.during = [&](long event) {
        if (event != kReadEvent) return;
        --rig.world.At(connection).bytes;
        rig.rules.ReceiveCalled(connection, false);
    };
    const int watchCalls = rig.world.SetWatchCalls();
    rig.world.At(connection).bytes = 3;
    EXPECT_TRUE(rig.world.Settle());
    EXPECT_EQ(rig.slot.Count(kReadEvent), 3);
    // Never switched off and on again, which would register it anew with the loop each time.
    EXPECT_EQ(rig.world.SetWatchCalls(), watchCalls);
}

TEST(NotificationRules, AHandlerThatRunsTheLoopBeforeItsReadIsNotEnteredAgain) {
    Rig rig;
    const int connection = rig.Connect();
    int wakeUpsInside = -1;
    std::size_t deliveredInside = 0;
    rig.slot.during = [&](long event) {
        if (event != kReadEvent || wakeUpsInside >= 0) return;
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
    EXPECT_EQ(rig.slot.Count(kReadEvent), 2);
}

TEST(NotificationRules, AGoneObjectIsNotifiedOfNoHandleThatWasRegisteredWithIt) {
    Target gone;
    Target other;
    Rig rig;
    const int l = rig.Listen(rig.listener);
    const int displaced = rig.Accept(l, gone);
    const std::uint64_t displacedSerial = rig.world.SerialOf(displaced);
    const int held = rig.Accept(l, gone);
    const int others = rig.Accept(l, other);
    rig.rules.ObjectGone(gone);
    EXPECT_FALSE(rig.world.AnyWatchOn(displaced));
    EXPECT_FALSE(rig.world.AnyWatchOn(held));

    for (const int h : {displaced, held, others}) rig.world.At(h).bytes = 1;
    EXPECT_TRUE(rig.world.Settle());
    EXPECT_EQ(rig.rules.Ready(displaced, displacedSerial, Watch::Read), 0);
    EXPECT_TRUE(gone.got.empty());
    EXPECT_EQ(other.Count(kWriteEvent), 1);
    EXPECT_EQ(other.Count(kReadEvent), 1);
    // Its descriptors stay open.
    EXPECT_TRUE(rig.world.IsOpen(displaced));
    EXPECT_TRUE(rig.world.IsOpen(held));
}

}  // namespace
