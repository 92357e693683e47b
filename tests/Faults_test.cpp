// Clients that misbehave, against the real main window (offscreen) and the scripted user: resets
// in the middle of a stream, clients that close or give up while their request is announced,
// reads of one byte, of odd counts and of none, floods that must leave timers their turn and
// floods while the request box, the About box or Stop is on, and long runs of connections. After
// each, what the window shows is the display text of the last read, worked out independently from
// what was actually read; nothing that reached the slot is left unread or changed; and nothing runs
// while nothing arrives.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QEvent>
#include <QEventLoop>
#include <QString>
#include <QTimer>

#include "platform/sockets/SocketDispatch.h"
#include "support/LoopbackClient.h"
#include "support/MainWindowSession.h"
#include "support/ProcessProbes.h"
#include "support/ReadTap.h"
#include "support/ReferenceDisplayText.h"
#include "support/Rest.h"
#include "ui/Resource.h"
#include "ui/TarnwickDlg.h"

extern "C" ssize_t recv(int fd, void* buffer, size_t length, int flags) {
    return TappedRecv(fd, buffer, length, flags);
}

namespace {

using Bytes = std::vector<unsigned char>;

const SocketDispatch::Counts& Counted() {
    return SocketDispatch::ForThisThread().Counted();
}

// Bytes that have reached `s` and wait to be read.
int Unread(int s) {
    int queued = 0;
    if (s < 0 || ::ioctl(s, FIONREAD, &queued) != 0) return -1;
    return queued;
}

// A client connection whose handshake is left to the system, so that connecting never waits
// for the server (whose thread is the test's). Returns the descriptor.
int ConnectWithoutWaiting(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(port);
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::connect(fd, reinterpret_cast<const sockaddr*>(&server), sizeof server);
    return fd;
}

void ResetAndClose(int fd) {
    const linger abortive{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
    ::close(fd);
}

// Sends what the connection takes at once, without waiting; returns how much that was.
std::size_t SendWithoutWaiting(int fd, const unsigned char* bytes, std::size_t count) {
    const ssize_t sent = ::send(fd, bytes, count, MSG_DONTWAIT | MSG_NOSIGNAL);
    return sent > 0 ? static_cast<std::size_t>(sent) : 0;
}

// Record after record with texts that change every time, so that each read shows something else.
Bytes RecordStream(std::size_t records) {
    Bytes stream;
    for (std::size_t i = 0; i < records; ++i) {
        const std::u16string number = QString::number(i).toStdU16String();
        const Bytes record = RecordBytes(u"flood" + number, u"record " + number + u" \u6D41");
        stream.insert(stream.end(), record.begin(), record.end());
    }
    return stream;
}

// How a flood is sent from the test's own thread: in goes of at most `chunk` bytes, each taking
// what the connection takes at once, with the event loop run for `restMs` after each (not at all
// when negative), for at most `rounds` goes and until `until` bytes of the stream are sent, or
// (`untilFull`) the connection takes nothing.
struct FloodPace {
    std::size_t chunk = SIZE_MAX;
    int restMs = 1;
    int rounds = INT_MAX;
    std::size_t until = SIZE_MAX;
    bool untilFull = false;
};

// Sends `stream` on from byte `sent` at `pace`; `afterEach` runs after each go. Returns how much
// of the stream is sent then.
std::size_t Flood(int fd, const Bytes& stream, std::size_t sent, const FloodPace& pace,
                  const std::function<void()>& afterEach = nullptr) {
    const std::size_t until = std::min(pace.until, stream.size());
    for (int round = 0; round < pace.rounds && sent < until; ++round) {
        const std::size_t now = SendWithoutWaiting(fd, stream.data() + sent,
                                                   std::min(pace.chunk, stream.size() - sent));
        sent += now;
        if (pace.untilFull && now == 0) break;
        if (pace.restMs >= 0) RunEventsFor(pace.restMs);
        if (afterEach) afterEach();
    }
    return sent;
}

bool IsPrefix(const Bytes& prefix, const Bytes& whole) {
    return prefix.size() <= whole.size() && std::equal(prefix.begin(), prefix.end(), whole.begin());
}

using Clock = std::chrono::steady_clock;

// When the widget it watches was painted.
class PaintTimes final : public QObject {
public:
    std::vector<Clock::time_point> times;

    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) times.push_back(Clock::now());
        return false;
    }
};

// The longest stretch of [from, to] without one of the (ordered) `times` in it.
Clock::duration LongestGap(const std::vector<Clock::time_point>& times, Clock::time_point from,
                           Clock::time_point to) {
    Clock::duration longest{};
    Clock::time_point last = from;
    for (const Clock::time_point time : times) {
        if (time < from) continue;
        if (time > to) break;
        longest = std::max(longest, time - last);
        last = time;
    }
    return std::max(longest, to - last);
}

long long Milliseconds(Clock::duration duration) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
}

class FaultsTest : public ::testing::Test {
protected:
    // A connection its client ended is released, and its descriptor's number may be taken by
    // the next one: what was read is kept by number and peer, and a new peer starts anew.
    FaultsTest() {
        tap.onRead = [this](const TappedRead& read) {
            if (read.result <= 0) return;
            const std::uint16_t peer = PeerPortOf(static_cast<int>(read.fd));
            if (peerOf[read.fd] != peer) readFrom.erase(read.fd);
            peerOf[read.fd] = peer;
            Bytes& all = readFrom[read.fd];
            all.insert(all.end(), read.bytes.begin(), read.bytes.end());
        };
    }

    CTarnwickDlg& Dlg() { return session.dlg(); }
    int Slot() { return Dlg().m_serverSocket.m_clientSocket.Descriptor(); }
    int SlotFd() { return static_cast<int>(Slot()); }
    bool SlotHolds(const LoopbackClient& client) {
        return PeerPortOf(Slot()) == client.LocalPort();
    }

    // The window shows, in its member and in its box, the display text of the last read.
    void ExpectShowsLastRead() {
        ASSERT_GT(tap.readsWithBytes, 0u);
        const std::u16string expected = ReferenceDisplayText(tap.lastWithBytes.bytes);
        EXPECT_EQ(Dlg().m_strReceived->toStdU16String(), expected);
        EXPECT_TRUE(session.BoxComesToShow(expected));
    }

    // Connects a client and waits until its box has been dismissed, it holds the slot and its
    // one write notification has come.
    std::unique_ptr<LoopbackClient> ConnectAccepted(std::uint16_t port) {
        const std::size_t boxes = session.user.shown.size();
        const auto sends = Counted().sends;
        auto client = std::make_unique<LoopbackClient>(port);
        EXPECT_TRUE(client->Connected());
        EXPECT_TRUE(RunEventsUntil([&] {
            return session.user.shown.size() > boxes && SlotHolds(*client) &&
                   Counted().sends > sends;
        }));
        return client;
    }

    // Until `count` bytes have been read from the connection that has the number `fd` now.
    bool WaitUntilRead(int fd, std::size_t count, int timeoutMs = 20000) {
        return RunEventsUntil(
            [&] {
                return peerOf[fd] == PeerPortOf(static_cast<int>(fd)) &&
                       readFrom[fd].size() >= count;
            },
            timeoutMs);
    }

    // Nothing wakes the process for `ms` while nothing arrives.
    void ExpectQuiet(int ms = 500) {
        const auto before = Counted();
        const Rest rest = RestFor(ms);
        EXPECT_EQ(Counted().activations, before.activations);
        EXPECT_EQ(Counted().HandlerCalls(), before.HandlerCalls());
        ExpectIdle(rest);
    }

    void ExpectNoBoxOtherThanRequests() {
        for (const MessageBoxRequest& box : session.user.shown)
            EXPECT_EQ(box.text.toStdU16String(), u"Client Request Connection");
    }

    MainWindowSession session;
    ReadTap tap;
    std::map<int, Bytes> readFrom;  // everything read, by descriptor
    std::map<int, std::uint16_t> peerOf;
};

TEST_F(FaultsTest, ResetInTheMiddleOfARecordKeepsWhatWasReadAndServesTheNextClient) {
    session.Run([&] {
        const std::uint16_t port = session.StartOnFreePort();
        ASSERT_NE(port, 0);
        auto client = ConnectAccepted(port);
        const int slot = SlotFd();

        const Bytes whole = RecordBytes(u"alice", u"hello");
        ASSERT_TRUE(client->Send(whole));
        ASSERT_TRUE(WaitUntilRead(slot, whole.size()));
        EXPECT_EQ(Dlg().m_strReceived->toStdU16String(), u"alice:hello");
        ExpectShowsLastRead();

        const Bytes cut = RecordBytes(u"bob", u"cut short");
        const Bytes half(cut.begin(), cut.begin() + 45);
        ASSERT_TRUE(client->Send(half));
        ASSERT_TRUE(WaitUntilRead(slot, whole.size() + half.size()));
        const auto closes = Counted().closes;
        client->Reset();
        ASSERT_TRUE(RunEventsUntil([&] { return Counted().closes > closes; }));

        // The half record was one read of 45 bytes: its odd last byte stands alone.
        EXPECT_EQ(Dlg().m_strReceived->toStdU16String(), u"bob:cut");
        ExpectShowsLastRead();
        Bytes sent = whole;
        sent.insert(sent.end(), half.begin(), half.end());
        EXPECT_EQ(readFrom[slot], sent);
        // The reset connection is released: the slot is empty until the next client.
        ASSERT_TRUE(RunEventsUntil([&] { return Slot() == -1; }));
        ExpectQuiet();

        auto next = ConnectAccepted(port);
        ASSERT_TRUE(next->Send(RecordBytes(u"carol", u"next")));
        ASSERT_TRUE(WaitUntilRead(SlotFd(), RecordBytes(u"carol", u"next").size()));
        EXPECT_EQ(Dlg().m_strReceived->toStdU16String(), u"carol:next");
        ExpectShowsLastRead();
    });
    ExpectNoBoxOtherThanRequests();
}

TEST_F(FaultsTest, ResetWhileAStreamIsInFlightLosesNothingThatArrived) {
    session.Run([&] {
        const std::uint16_t port = session.StartOnFreePort();
        ASSERT_NE(port, 0);
        auto client = ConnectAccepted(port);
        const int slot = SlotFd();

        const Bytes stream = RecordStream(4000);  // more than two full reads
        const std::size_t sent =
            Flood(client->Descriptor(), stream, 0, {.restMs = -1, .untilFull = true});
        ASSERT_GT(sent, 0u);
        const auto closes = Counted().closes;
        client->Reset();
        ASSERT_TRUE(RunEventsUntil([&] { return Counted().closes > closes; }, 20000));

        // What was read is the start of the stream, unchanged; the close came once nothing
        // that arrived was left to read, and the connection was released with it.
        EXPECT_GT(readFrom[slot].size(), 0u);
        EXPECT_TRUE(IsPrefix(readFrom[slot], Bytes(stream.begin(), stream.begin() + sent)));
        EXPECT_EQ(Slot(), -1);
        ExpectShowsLastRead();
        ExpectQuiet();
    });
}

TEST_F(FaultsTest, ClientThatClosesOrGivesUpWhileItsRequestIsAnnounced) {
    enum Action { kSend = 1, kClose = 2, kReset = 4 };
    struct Case {
        const char* name;
        int actions;    // what the client does while its box is open
        bool accepted;  // whether the slot takes its connection after OK
        bool shown;     // whether its record is shown
    };
    const Case cases[] = {
        {"sends a record and closes", kSend | kClose, true, true},
        {"closes without sending", kClose, true, false},
        {"sends a record and resets", kSend | kReset, false, false},
        {"resets at once", kReset, false, false},
    };
    session.Run([&] {
        const std::uint16_t port = session.StartOnFreePort();
        ASSERT_NE(port, 0);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            auto before = ConnectAccepted(port);
            const Bytes earlier = RecordBytes(u"before", u"shown");
            ASSERT_TRUE(before->Send(earlier));
            ASSERT_TRUE(WaitUntilRead(SlotFd(), earlier.size()));
            ASSERT_EQ(Dlg().m_strReceived->toStdU16String(), u"before:shown");
            const std::size_t readsBefore = tap.readsWithBytes;

            const Bytes record = RecordBytes(u"leaving", u"last words");
            auto leaving = std::make_unique<LoopbackClient>(port);
            ASSERT_TRUE(leaving->Connected());
            int slotWhileOpen = 0;
            bool boxDone = false;
            const auto closes = Counted().closes;
            session.user.whileOpen = [&](const MessageBoxRequest&) {
                slotWhileOpen = Slot();
                if (c.actions & kSend) leaving->Send(record);
                if (c.actions & kClose) leaving.reset();
                if (c.actions & kReset) leaving->Reset();
                // The client's leaving reaches the server while the box is still open.
                RunEventsFor(100);
                boxDone = true;
            };
            ASSERT_TRUE(RunEventsUntil([&] { return boxDone && session.user.open == 0; }));
            session.user.whileOpen = nullptr;
            EXPECT_EQ(slotWhileOpen, -1);

            if (c.shown) {
                ASSERT_TRUE(RunEventsUntil([&] {
                    return Dlg().m_strReceived->toStdU16String() == u"leaving:last words";
                }));
            } else {
                RunEventsFor(200);
                EXPECT_EQ(tap.readsWithBytes, readsBefore);
                EXPECT_EQ(Dlg().m_strReceived->toStdU16String(), u"before:shown");
            }
            ExpectShowsLastRead();
            // Its client has gone, so the connection does not stay: one the slot took hears its
            // close after its last read and is released.
            ASSERT_TRUE(RunEventsUntil([&] { return Slot() == -1; }));
            EXPECT_EQ(Counted().closes - closes, c.accepted ? 1u : 0u);
            ExpectQuiet();
        }
        // Still serving: the next client is announced, accepted and shown.
        auto next = ConnectAccepted(port);
        ASSERT_TRUE(next->Send(RecordBytes(u"next", u"one")));
        ASSERT_TRUE(WaitUntilRead(SlotFd(), RecordBytes(u"next", u"one").size()));
        EXPECT_EQ(Dlg().m_strReceived->toStdU16String(), u"next:one");
    });
    ExpectNoBoxOtherThanRequests();
}

TEST_F(FaultsTest, ReadsOfOneByteAndOfOddCountsShowWhatTheyHold) {
    struct Chunk {
        Bytes bytes;
        std::u16string shown;
    };
    Bytes letters;
    for (char16_t unit = u'A'; unit <= u'T'; ++unit) {
        letters.push_back(static_cast<unsigned char>(unit));
        letters.push_back(0);
    }
    Bytes lettersAndX = letters;
    lettersAndX.push_back('x');
    const Chunk chunks[] = {
        {{'a'}, u"a:"},
        {{0}, u":"},
        {{0xFF}, u"\u00FF:"},
        {{'h', 0, 'i'}, u"hi:"},
        {{'h', 0, 0, 0, 'j'}, u"h:"},
        {Bytes(letters.begin(), letters.end() - 1), u"ABCDEFGHIJKLMNOPQRST:"},
        {lettersAndX, u"ABCDEFGHIJKLMNOPQRSTx:x"},
        {[&] {
             Bytes b = RecordBytes(u"odd", u"end");
             b.push_back('!');
             return b;
         }(),
         u"odd:end"},
    };
    session.Run([&] {
        const std::uint16_t port = session.StartOnFreePort();
        ASSERT_NE(port, 0);
        auto client = ConnectAccepted(port);
        const int slot = SlotFd();
        std::size_t total = 0;
        for (const Chunk& chunk : chunks) {
            SCOPED_TRACE(chunk.bytes.size());
            ASSERT_TRUE(client->Send(chunk.bytes));
            total += chunk.bytes.size();
            ASSERT_TRUE(WaitUntilRead(slot, total));
            // Sent on its own and waited for, the chunk is one read.
            EXPECT_EQ(tap.lastWithBytes.bytes, chunk.bytes);
            EXPECT_EQ(Dlg().m_strReceived->toStdU16String(), chunk.shown);
            ExpectShowsLastRead();
        }

        // A burst of single bytes, read in whatever pieces the stream delivers.
        const int noDelay = 1;
        ::setsockopt(client->Descriptor(), IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
        const Bytes burst = RecordStream(8);
        for (const unsigned char byte : burst) ASSERT_TRUE(client->Send(&byte, 1));
        total += burst.size();
        ASSERT_TRUE(WaitUntilRead(slot, total));
        EXPECT_EQ(
            Bytes(readFrom[slot].end() - static_cast<long>(burst.size()), readFrom[slot].end()),
            burst);
        ExpectShowsLastRead();
        ExpectQuiet();
    });
}

// A connection that left the slot still has its data notifications, and they test the
// connection the slot holds now. When that one has reached its end, it is released and the slot
// is empty: the read fails, and must show nothing.
TEST_F(FaultsTest, ADataNotificationAfterTheSlotsConnectionEndedLeavesTheBoxAsItWas) {
    session.Run([&] {
        const std::uint16_t port = session.StartOnFreePort();
        ASSERT_NE(port, 0);
        auto displaced = ConnectAccepted(port);
        const Bytes shown = RecordBytes(u"one", u"before");
        ASSERT_TRUE(displaced->Send(shown));
        ASSERT_TRUE(WaitUntilRead(SlotFd(), shown.size()));
        auto ended = ConnectAccepted(port);
        const auto closes = Counted().closes;
        ended->ShutdownSending();
        ASSERT_TRUE(RunEventsUntil([&] { return Counted().closes > closes; }));
        EXPECT_EQ(Slot(), -1);

        const std::size_t reads = tap.reads;
        const auto receives = Counted().receives;
        ASSERT_TRUE(displaced->Send(RecordBytes(u"one", u"after")));
        ASSERT_TRUE(RunEventsUntil([&] { return Counted().receives > receives; }));
        RunEventsFor(200);
        EXPECT_EQ(tap.reads, reads) << "nothing is read from the connection that left";
        EXPECT_EQ(Dlg().m_strReceived->toStdU16String(), u"one:before");
        EXPECT_TRUE(session.BoxComesToShow(u"one:before"));
        ExpectShowsLastRead();
        ExpectQuiet();
    });
    ExpectNoBoxOtherThanRequests();
}

// A client that sends without a pause keeps its connection readable all the time; the window's
// timers, its frames among them, must still run and the box be repainted. The bound is generous:
// only a loop that holds them back until the flood ends breaks it. Bytes that show the same
// text read after read leave the box nothing to repaint, so that nothing but the loop itself
// can give the timers their turn.
TEST_F(FaultsTest, AFloodLeavesTimersAndRepaintsTheirTurn) {
    constexpr int kFloodMs = 3000;
    constexpr long long kBoundMs = 1000;
    struct Case {
        const char* name;
        Bytes stream;
        bool repainted;
    };
    const Case cases[] = {
        {"a text that never changes", Bytes(65536, 0), false},
        {"a text that changes with every read", RecordStream(5000), true},
    };
    session.Run([&] {
        const std::uint16_t port = session.StartOnFreePort();
        ASSERT_NE(port, 0);
        auto* box = Dlg().Control<QAbstractScrollArea>(IDC_RECEIVED_TEXT);
        ASSERT_NE(box, nullptr);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            auto client = ConnectAccepted(port);
            const int slot = SlotFd();
            // Each read is made a little slower than the client sends, so that the connection
            // never runs dry. The bytes are counted, not kept: a copy of hundreds of megabytes
            // would hold up the loop by itself.
            std::size_t bytesRead = 0;
            tap.onRead = [&](const TappedRead& read) {
                if (read.fd == slot && read.result > 0) bytesRead += read.bytes.size();
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            };
            PaintTimes paints;
            box->viewport()->installEventFilter(&paints);
            std::vector<Clock::time_point> ticks;
            QTimer timer;
            timer.setTimerType(Qt::PreciseTimer);
            QObject::connect(&timer, &QTimer::timeout, [&] { ticks.push_back(Clock::now()); });
            timer.start(5);

            // The client sends from a thread of its own: the window's thread runs its loop.
            const int fd = client->Descriptor();
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
            // A send into a full connection returns now and then, so that the end is seen.
            const timeval sendTimeout{0, 100000};
            ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &sendTimeout, sizeof sendTimeout);
            std::atomic<std::size_t> sent{0};
            const Clock::time_point start = Clock::now();
            Clock::time_point end = start;
            std::thread flood([&] {
                std::size_t offset = 0;
                while (Clock::now() - start < std::chrono::milliseconds(kFloodMs)) {
                    const ssize_t n = ::send(fd, c.stream.data() + offset, c.stream.size() - offset,
                                             MSG_NOSIGNAL);
                    if (n > 0) {
                        offset = (offset + static_cast<std::size_t>(n)) % c.stream.size();
                        sent += static_cast<std::size_t>(n);
                    } else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                        break;
                    }
                }
                end = Clock::now();
            });
            // A timer held back during the flood ends this loop only after it.
            QEventLoop loop;
            QTimer::singleShot(kFloodMs + 100, &loop, &QEventLoop::quit);
            loop.exec();
            flood.join();
            timer.stop();
            box->viewport()->removeEventFilter(&paints);

            EXPECT_TRUE(RunEventsUntil([&] { return bytesRead == sent.load(); }, 20000));
            tap.onRead = nullptr;
            ExpectShowsLastRead();
            EXPECT_LE(Milliseconds(LongestGap(ticks, start, end)), kBoundMs)
                << ticks.size() << " ticks of a 5 ms timer in " << Milliseconds(end - start)
                << " ms of flood";
            if (c.repainted) {
                EXPECT_LE(Milliseconds(LongestGap(paints.times, start, end)), kBoundMs)
                    << paints.times.size() << " repaints of the box";
            }
        }
    });
}

// A flood brings far more reads than a frame can show; whatever it is, once it ends the member
// and the box hold the newest read's text, and a read equal to one shown before it still shows.
TEST_F(FaultsTest, AfterAFloodTheNewestReadIsShown) {
    const struct {
        const char* name;
        Bytes bytes;
    } floods[] = {
        {"records", RecordStream(40000)},
        {"no NUL", Bytes(3000000, 'A')},
        {"records after bytes without a NUL", RecordStream(20000)},
    };
    session.Run([&] {
        const std::uint16_t port = session.StartOnFreePort();
        ASSERT_NE(port, 0);
        auto client = ConnectAccepted(port);
        const int slot = SlotFd();
        std::size_t total = 0;
        for (const auto& flood : floods) {
            SCOPED_TRACE(flood.name);
            const std::size_t readsBefore = tap.readsWithBytes;
            Flood(client->Descriptor(), flood.bytes, 0, {});
            total += flood.bytes.size();
            ASSERT_TRUE(WaitUntilRead(slot, total));
            EXPECT_GT(tap.readsWithBytes - readsBefore, 2u);
            ExpectShowsLastRead();
        }

        const int noDelay = 1;
        ::setsockopt(client->Descriptor(), IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
        for (const auto& [first, second] :
             {std::pair{u"same", u"text"}, {u"other", u"text"}, {u"same", u"text"}}) {
            const Bytes record = RecordBytes(first, second);
            ASSERT_TRUE(client->Send(record));
            total += record.size();
            ASSERT_TRUE(WaitUntilRead(slot, total));
        }
        EXPECT_EQ(Dlg().m_strReceived->toStdU16String(), u"same:text");
        EXPECT_TRUE(session.BoxComesToShow(u"same:text"));
    });
}

TEST_F(FaultsTest, FloodWhileTheRequestBoxIsOpenIsNotReadAndDoesNotSpin) {
    session.Run([&] {
        const std::uint16_t port = session.StartOnFreePort();
        ASSERT_NE(port, 0);
        auto flooding = ConnectAccepted(port);
        const int floodingFd = SlotFd();
        const Bytes first = RecordBytes(u"flood", u"first");
        ASSERT_TRUE(flooding->Send(first));
        ASSERT_TRUE(WaitUntilRead(floodingFd, first.size()));

        const Bytes stream = RecordStream(20000);
        std::size_t sent = 0;
        SocketDispatch::Counts duringBox{};
        std::size_t readsDuringBox = 0;
        std::u16string shownDuringBox;
        session.user.whileOpen = [&](const MessageBoxRequest&) {
            const auto before = Counted();
            const std::size_t reads = tap.reads;
            // Flood for a while; the connection fills up since nothing reads it.
            sent = Flood(flooding->Descriptor(), stream, sent,
                         {.chunk = 4096, .restMs = 2, .rounds = 150});
            duringBox.activations = Counted().activations - before.activations;
            duringBox.receives = Counted().receives - before.receives;
            readsDuringBox = tap.reads - reads;
            shownDuringBox = Dlg().m_strReceived->toStdU16String();
        };
        auto next = ConnectAccepted(port);
        session.user.whileOpen = nullptr;

        ASSERT_GT(sent, 0u);
        // The flood reached the empty slot once: one notification whose read fails before it
        // reaches the connection; nothing else ran.
        EXPECT_LE(duringBox.receives, 1u);
        EXPECT_LE(duringBox.activations, 4u);
        EXPECT_EQ(readsDuringBox, 0u);
        EXPECT_EQ(shownDuringBox, u"flood:first");

        // The flooding connection left the slot: it is never read again, while the new one is.
        const Bytes record = RecordBytes(u"after", u"the flood");
        ASSERT_TRUE(next->Send(record));
        ASSERT_TRUE(WaitUntilRead(SlotFd(), record.size()));
        EXPECT_EQ(Dlg().m_strReceived->toStdU16String(), u"after:the flood");
        ExpectShowsLastRead();
        EXPECT_EQ(readFrom[floodingFd], first);
        EXPECT_GT(Unread(static_cast<int>(floodingFd)), 0);
        ExpectQuiet();
    });
}

TEST_F(FaultsTest, FloodWhileTheAboutBoxIsOpenIsShownReadByRead) {
    session.Run([&] {
        const std::uint16_t port = session.StartOnFreePort();
        ASSERT_NE(port, 0);
        auto client = ConnectAccepted(port);
        const int slot = SlotFd();
        const Bytes stream = RecordStream(30000);
        std::size_t sent = 0;
        std::size_t readsWhileOpen = 0;
        session.WithAboutOpen([&](QWidget*) {
            const std::size_t reads = tap.readsWithBytes;
            // Every read is shown while the About box is open.
            sent = Flood(client->Descriptor(), stream, sent, {.chunk = 65536}, [&] {
                if (tap.readsWithBytes > reads) ExpectShowsLastRead();
            });
            ASSERT_TRUE(WaitUntilRead(slot, stream.size()));
            readsWhileOpen = tap.readsWithBytes - reads;
            ExpectShowsLastRead();
        });
        EXPECT_GT(readsWhileOpen, 1u);
        EXPECT_EQ(readFrom[slot], stream);
        ExpectShowsLastRead();
        EXPECT_TRUE(session.IsListening());
        ExpectQuiet();
    });
    ExpectNoBoxOtherThanRequests();
}

TEST_F(FaultsTest, FloodWhileStopIsPressedEndsReadingAtStop) {
    session.Run([&] {
        const std::uint16_t port = session.StartOnFreePort();
        ASSERT_NE(port, 0);
        auto client = ConnectAccepted(port);
        const int slot = SlotFd();
        const Bytes stream = RecordStream(30000);
        std::size_t sent = Flood(client->Descriptor(), stream, 0,
                                 {.chunk = 8192, .rounds = 50, .until = stream.size() / 2});
        ASSERT_GT(readFrom[slot].size(), 0u);
        session.Click(IDC_STOP_SERVER);
        EXPECT_FALSE(session.IsListening());
        const std::size_t readsAtStop = tap.reads;
        const std::u16string shownAtStop = Dlg().m_strReceived->toStdU16String();
        // The client goes on sending; the server reads nothing more and the client is told.
        sent =
            Flood(client->Descriptor(), stream, sent, {.chunk = 8192, .restMs = 2, .rounds = 100});
        EXPECT_EQ(tap.reads, readsAtStop);
        EXPECT_EQ(Dlg().m_strReceived->toStdU16String(), shownAtStop);
        ExpectShowsLastRead();
        EXPECT_TRUE(IsPrefix(readFrom[slot], stream));
        EXPECT_NE(client->PeerState(), LoopbackClient::Peer::Open);
        ExpectQuiet();

        // Start again and serve the next client.
        session.SetPortText(QString::number(port).toStdU16String());
        session.Click(IDC_START_SERVER);
        ASSERT_TRUE(session.IsListening());
        auto next = ConnectAccepted(port);
        ASSERT_TRUE(next->Send(RecordBytes(u"after", u"restart")));
        ASSERT_TRUE(WaitUntilRead(SlotFd(), RecordBytes(u"after", u"restart").size()));
        EXPECT_EQ(Dlg().m_strReceived->toStdU16String(), u"after:restart");
    });
    ExpectNoBoxOtherThanRequests();
}

TEST_F(FaultsTest, RequestsThatComeAndGoWhileTheBoxIsOpenAreAnnouncedOneAtATime) {
    session.Run([&] {
        const std::uint16_t port = session.StartOnFreePort();
        ASSERT_NE(port, 0);
        // As many as the backlog holds beside the request being announced: clients that, while
        // the first box is open, connect and at once half-close, reset or stay.
        enum Mode { kHalfClose, kReset, kStay };
        constexpr Mode kModes[] = {kHalfClose, kReset, kStay, kReset, kStay};
        constexpr int kClients = static_cast<int>(std::size(kModes));
        std::vector<int> clients;
        int stayed = -1;
        int mostOpen = 0;
        bool connected = false;
        session.user.whileOpen = [&](const MessageBoxRequest&) {
            mostOpen = std::max(mostOpen, session.user.open);
            if (connected) return;
            connected = true;
            for (const Mode mode : kModes) {
                const int fd = ConnectWithoutWaiting(port);
                RunEventsFor(5);
                if (mode == kReset) {
                    ResetAndClose(fd);
                    continue;
                }
                if (mode == kHalfClose) ::shutdown(fd, SHUT_WR);
                if (mode == kStay) stayed = fd;
                clients.push_back(fd);
            }
            RunEventsFor(100);
        };
        LoopbackClient first(port);
        ASSERT_TRUE(RunEventsUntil(
            [&] { return session.user.shown.size() >= 1u + kClients && session.user.open == 0; }));
        RunEventsFor(500);
        EXPECT_EQ(session.user.shown.size(), 1u + kClients);
        EXPECT_EQ(mostOpen, 1);
        // The last request announced was the last client's, which stayed.
        sockaddr_in local{};
        socklen_t length = sizeof local;
        ::getsockname(stayed, reinterpret_cast<sockaddr*>(&local), &length);
        EXPECT_EQ(PeerPortOf(Slot()), ntohs(local.sin_port));
        ExpectQuiet();
        for (const int fd : clients) ::close(fd);
    });
    ExpectNoBoxOtherThanRequests();
}

// A client whose last byte is urgent, after more than the connection holds at once: when the
// rest has been read, the urgent byte alone at the read position keeps the connection readable
// (on Linux, while the receive window is still small) with nothing to read. The server must
// rest, and still see what comes next.
TEST_F(FaultsTest, UrgentByteLeftAtTheEndOfAFullConnectionDoesNotKeepTheServerBusy) {
    struct Case {
        std::size_t first;  // sent in two goes while nothing reads, then the urgent byte
        std::size_t second;
    };
    const Case cases[] = {{20000, 150000}, {59001, 92001}, {0, 170000}};
    session.Run([&] {
        const std::uint16_t port = session.StartOnFreePort();
        ASSERT_NE(port, 0);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.first + c.second);
            auto earlier = ConnectAccepted(port);
            const Bytes filler = RecordStream((c.first + c.second) / 60 + 1);
            auto client = std::make_unique<LoopbackClient>(port);
            std::size_t sent = 0;
            // While the box is open nothing is read: the connection fills up.
            session.user.whileOpen = [&](const MessageBoxRequest&) {
                sent = SendWithoutWaiting(client->Descriptor(), filler.data(), c.first);
                sent += SendWithoutWaiting(client->Descriptor(), filler.data() + sent, c.second);
                client->SendUrgent('!');
                RunEventsFor(20);
            };
            ASSERT_TRUE(RunEventsUntil([&] { return SlotHolds(*client); }));
            session.user.whileOpen = nullptr;
            ASSERT_TRUE(WaitUntilRead(SlotFd(), sent));
            EXPECT_EQ(readFrom[SlotFd()], Bytes(filler.begin(), filler.begin() + sent));
            ExpectShowsLastRead();
            RunEventsFor(20);
            ExpectQuiet();

            // What comes next is read and shown.
            const Bytes next = RecordBytes(u"after", u"urgent");
            ASSERT_TRUE(client->Send(next));
            ASSERT_TRUE(WaitUntilRead(SlotFd(), sent + next.size()));
            EXPECT_EQ(Dlg().m_strReceived->toStdU16String(), u"after:urgent");
            ExpectQuiet();
        }
    });
}

// Clients that connect, send a record and leave (by closing, resetting or half-closing) leave no
// descriptor behind, whether their connection held the slot or had left it. A displaced client
// that stays keeps its connection open, unread, until it leaves too.
TEST_F(FaultsTest, TwoHundredClientsThatLeaveLeaveNoDescriptorBehind) {
    constexpr int kCycles = 200;
    constexpr int kStayEvery = 10;
    int descriptorsListening = 0;
    session.Run([&] {
        const std::uint16_t port = session.StartOnFreePort();
        ASSERT_NE(port, 0);
        descriptorsListening = OpenDescriptorCount();
        std::vector<std::unique_ptr<LoopbackClient>> staying;
        for (int i = 0; i < kCycles; ++i) {
            SCOPED_TRACE(i);
            auto client = ConnectAccepted(port);
            ASSERT_TRUE(client->Connected());
            const std::u16string number = QString::number(i).toStdU16String();
            const Bytes record = RecordBytes(u"cycle", number);
            ASSERT_TRUE(client->Send(record));
            ASSERT_TRUE(WaitUntilRead(SlotFd(), record.size()));
            EXPECT_EQ(Dlg().m_strReceived->toStdU16String(), u"cycle:" + number);
            if (i % kStayEvery == 0) {
                staying.push_back(std::move(client));
                continue;
            }
            // The others leave in turn by closing, by resetting and by half-closing.
            if (i % 3 == 1) client->Reset();
            if (i % 3 == 2) client->ShutdownSending();
        }
        // Displaced, the staying clients send what is never read.
        for (auto& client : staying) ASSERT_TRUE(client->Send(RecordBytes(u"not", u"read")));
        const int bothEnds = 2 * static_cast<int>(staying.size());
        EXPECT_TRUE(RunEventsUntil(
            [&] { return OpenDescriptorCount() == descriptorsListening + bothEnds; }));
        EXPECT_EQ(OpenDescriptorCount(), descriptorsListening + bothEnds);
        EXPECT_EQ(Slot(), -1);
        for (const auto& client : staying)
            EXPECT_EQ(client->PeerState(), LoopbackClient::Peer::Open);
        ExpectShowsLastRead();
        ExpectQuiet();

        staying.clear();
        EXPECT_TRUE(RunEventsUntil([&] { return OpenDescriptorCount() == descriptorsListening; }));
        EXPECT_EQ(OpenDescriptorCount(), descriptorsListening);
        ExpectQuiet();
    });
    // Closing the window closes the listening socket.
    session.DestroyWindowObject();
    EXPECT_EQ(OpenDescriptorCount(), descriptorsListening - 1);
}

}  // namespace
