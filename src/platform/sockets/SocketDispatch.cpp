#include "platform/sockets/SocketDispatch.h"

#include <poll.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QAbstractEventDispatcher>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <unordered_map>

#include "platform/sockets/AsyncSocket.h"

namespace {

enum Watch { kRead, kException, kWrite, kWatchCount };

// How long a stream of data notifications may keep the event loop from its timers; see
// LetTimersRun.
constexpr std::chrono::microseconds kTimerTurn{1000};

constexpr QSocketNotifier::Type kNotifierTypes[kWatchCount] = {
    QSocketNotifier::Read, QSocketNotifier::Exception, QSocketNotifier::Write};

// What a readable connection has to say: bytes to read, its end (or an error), or nothing yet.
struct Arrival {
    enum Kind { kData, kClosed, kNothing } kind;
    int error;
};

Arrival ProbeReadable(int fd) {
    int queued = 0;
    if (::ioctl(fd, FIONREAD, &queued) == 0 && queued > 0) return {Arrival::kData, 0};
    // FIONREAD leaves out bytes queued behind an urgent mark, so ask the stream itself.
    char byte;
    const ssize_t peeked = ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (peeked > 0) return {Arrival::kData, 0};
    if (peeked == 0) return {Arrival::kClosed, 0};
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return {Arrival::kNothing, 0};
    return {Arrival::kClosed, WSAErrorFromErrno(errno)};
}

// Whether a wake-up of the exception notifier announced urgent data. It also wakes on a
// connection error (which the read side announces as the close); urgent data that a read in
// the same round has already passed leaves no trace but a healthy connection.
bool AnnouncesUrgentData(SOCKET handle) {
    pollfd entry{static_cast<int>(handle), POLLPRI, 0};
    if (::poll(&entry, 1, 0) < 0) return false;
    return (entry.revents & POLLPRI) || !(entry.revents & (POLLERR | POLLHUP | POLLNVAL));
}

// The readiness test of a data notification, made on the handle the object holds at the time
// of delivery: 0 when it is readable, an error when the test fails, -1 when it is not readable.
int TestReadable(SOCKET handle) {
    if (!IsDescriptor(handle)) return WSAENOTSOCK;
    pollfd entry{static_cast<int>(handle), POLLIN, 0};
    if (::poll(&entry, 1, 0) < 0) return WSAErrorFromErrno(errno);
    if (entry.revents & POLLNVAL) return WSAENOTSOCK;
    return (entry.revents & (POLLIN | POLLHUP | POLLERR)) ? 0 : -1;
}

}  // namespace

struct SocketDispatch::Impl {
    struct Entry {
        CAsyncSocket* object = nullptr;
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
        bool parked = false;          // waiting in the parking watch, its read notifier off
        bool parkRegistered = false;  // known to the parking watch
        QSocketNotifier* notifiers[kWatchCount] = {};
    };

    // Parent of every notifier, so that those retired with deleteLater but never reached by an
    // event loop are still deleted with the table.
    QObject owner;
    Counts counts;
    std::unordered_map<SOCKET, Entry> entries;
    std::uint64_t nextSerial = 1;
    std::chrono::steady_clock::time_point lastWakeUp;

    // Connections that stay readable with nothing to read wait here for their next change
    // (data, end or error): an edge-triggered watch of them, whose own descriptor wakes the loop.
    int parkFd = -1;
    QSocketNotifier* parkNotifier = nullptr;

    Impl() {
        parkFd = ::epoll_create1(EPOLL_CLOEXEC);
        if (parkFd < 0) return;
        parkNotifier = new QSocketNotifier(parkFd, QSocketNotifier::Read, &owner);
        QObject::connect(parkNotifier, &QSocketNotifier::activated, &owner, [this] { Unpark(); });
    }

    ~Impl() {
        delete parkNotifier;
        if (parkFd >= 0) ::close(parkFd);
    }

    Entry* Find(SOCKET handle) {
        const auto found = entries.find(handle);
        return found == entries.end() ? nullptr : &found->second;
    }

    static bool Wanted(const Entry& entry, Watch watch) {
        switch (watch) {
            case kRead:
                if (entry.listening) return entry.acceptArmed && (entry.events & FD_ACCEPT);
                return entry.connected && entry.readArmed && !entry.parked && !entry.closeSeen &&
                       !entry.receiveShut && (entry.events & (FD_READ | FD_CLOSE));
            case kException:
                return entry.connected && entry.oobArmed && !entry.receiveShut &&
                       (entry.events & FD_OOB);
            case kWrite:
                return entry.connected && entry.writeArmed && (entry.events & FD_WRITE);
            default:
                return false;
        }
    }

    // Turns each notifier of `handle` on or off as its events are armed, making it when first
    // needed. Level-triggered notifiers are only ever on while their event may be delivered,
    // so a socket that stays readable cannot make the loop spin.
    void Sync(SOCKET handle, Entry& entry) {
        for (int watch = 0; watch < kWatchCount; ++watch) {
            const bool wanted = Wanted(entry, static_cast<Watch>(watch));
            QSocketNotifier*& notifier = entry.notifiers[watch];
            if (!notifier) {
                if (!wanted) continue;
                notifier = new QSocketNotifier(static_cast<qintptr>(handle), kNotifierTypes[watch],
                                               &owner);
                const std::uint64_t serial = entry.serial;
                QObject::connect(notifier, &QSocketNotifier::activated, &owner,
                                 [this, handle, serial, watch] {
                                     Activated(handle, serial, static_cast<Watch>(watch));
                                 });
            }
            if (notifier->isEnabled() != wanted) notifier->setEnabled(wanted);
        }
    }

    // Never deleted at once: the notifier may be the one whose activation is on the stack.
    void Retire(SOCKET handle, Entry& entry) {
        if (entry.parkRegistered)
            ::epoll_ctl(parkFd, EPOLL_CTL_DEL, static_cast<int>(handle), nullptr);
        for (QSocketNotifier*& notifier : entry.notifiers) {
            if (!notifier) continue;
            notifier->setEnabled(false);
            notifier->deleteLater();
            notifier = nullptr;
        }
    }

    Entry& Put(SOCKET handle, CAsyncSocket& object, long events) {
        if (Entry* old = Find(handle)) Retire(handle, *old);
        Entry& entry = entries[handle];
        entry = Entry{};
        entry.object = &object;
        entry.events = events;
        entry.serial = nextSerial++;
        return entry;
    }

    // One activation of a notifier. The entry is looked up again by its serial, so an
    // activation left over from a closed handle (or one whose number was reused) does nothing.
    // Each event is switched off before its handler runs, and the entry is not touched after:
    // the handler may close, accept or read through the table.
    void Activated(SOCKET handle, std::uint64_t serial, Watch watch) {
        ++counts.activations;
        Entry* entry = Find(handle);
        if (!entry || entry->serial != serial) return;
        CAsyncSocket& object = *entry->object;
        const long events = entry->events;
        switch (watch) {
            case kRead:
                if (entry->listening) {
                    if (!entry->acceptArmed) break;
                    entry->acceptArmed = false;
                    Sync(handle, *entry);
                    ++counts.accepts;
                    object.OnAccept(0);
                    return;
                }
                // The read notifier is left on while a data handler runs (see DeliverReadable);
                // an inner event loop that wakes it meanwhile only switches it off.
                if (!entry->readArmed) break;
                DeliverReadable(handle, serial, *entry, object, events);
                return;
            case kException:
                // After a connection error no urgent data can come any more, so the event
                // stays off either way.
                entry->oobArmed = false;
                Sync(handle, *entry);
                if (!(events & FD_OOB) || !AnnouncesUrgentData(handle)) return;
                ++counts.outOfBand;
                object.OnOutOfBandData(0);
                return;
            case kWrite:
                entry->writeArmed = false;
                Sync(handle, *entry);
                if (!(events & FD_WRITE)) return;
                ++counts.sends;
                object.OnSend(0);
                return;
            default:
                break;
        }
        Sync(handle, *entry);
    }

    // Takes the connection's read notifier off until the parking watch sees the connection
    // change. The watch is edge-triggered and kept until the handle goes: registering it reports
    // the present readiness once, later only what arrives. Without the watch the notifier stays
    // on: busy, but nothing is missed.
    void Park(SOCKET handle, Entry& entry) {
        if (!entry.parkRegistered) {
            epoll_event watch{};
            watch.events = EPOLLIN | EPOLLRDHUP | EPOLLET;
            watch.data.fd = static_cast<int>(handle);
            if (parkFd < 0 || ::epoll_ctl(parkFd, EPOLL_CTL_ADD, watch.data.fd, &watch) != 0)
                return;
            entry.parkRegistered = true;
        }
        entry.parked = true;
        Sync(handle, entry);
    }

    // The parked connections that changed get their read notifiers back.
    void Unpark() {
        ++counts.activations;
        constexpr int kBatch = 16;
        epoll_event changes[kBatch];
        int count;
        do {
            count = ::epoll_wait(parkFd, changes, kBatch, 0);
            for (int i = 0; i < count; ++i) {
                const auto handle = static_cast<SOCKET>(changes[i].data.fd);
                Entry* entry = Find(handle);
                if (!entry || !entry->parked) continue;
                entry->parked = false;
                Sync(handle, *entry);
            }
        } while (count == kBatch);
    }

    void DeliverReadable(SOCKET handle, std::uint64_t serial, Entry& entry, CAsyncSocket& object,
                         long events) {
        const Arrival arrival = ProbeReadable(static_cast<int>(handle));
        // Readable with nothing to read: a client's urgent byte left at the read position with
        // nothing behind it keeps the connection readable until more arrives, and its notifier
        // would wake the loop again at once, over and over. It waits parked instead.
        if (arrival.kind == Arrival::kNothing) {
            Park(handle, entry);
            return;
        }
        if (arrival.kind == Arrival::kClosed) {
            entry.closeSeen = true;
            Sync(handle, entry);
            if (!(events & FD_CLOSE)) return;
            ++counts.closes;
            object.OnClose(arrival.error);
            return;
        }
        entry.readArmed = false;
        // The object may hold another handle by now (or none): the read that follows is made
        // on that one, so it is that one which must be readable. The handle that was just found
        // holding bytes needs no second look.
        int test = -1;
        if (events & FD_READ)
            test = object.m_hSocket == handle ? 0 : TestReadable(object.m_hSocket);
        if (test < 0) {
            Sync(handle, entry);
            return;
        }
        ++counts.receives;
        // The notifier stays on through the handler, whose read turns the event on again at
        // once: switching it off and on for every read would register it anew with the event
        // loop each time. It is brought in line with the event when the handler returns, if
        // the handle is still this entry's.
        object.OnReceive(test);
        if (Entry* after = Find(handle); after && after->serial == serial) Sync(handle, *after);
        LetTimersRun();
    }

    // Qt's event loop over GLib runs timers at normal priority only until one has run; then
    // they wait until the loop goes idle or handles posted events. A connection that keeps
    // sending keeps the loop from going idle, so now and then (at most once per kTimerTurn)
    // the loop is woken, which lets it handle posted events and gives timers their turn.
    void LetTimersRun() {
        const auto now = std::chrono::steady_clock::now();
        if (now - lastWakeUp < kTimerTurn) return;
        lastWakeUp = now;
        if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
            dispatcher->wakeUp();
    }
};

SocketDispatch& SocketDispatch::ForThisThread() {
    thread_local SocketDispatch table;
    return table;
}

SocketDispatch::SocketDispatch() : m_impl(std::make_unique<Impl>()) {}

SocketDispatch::~SocketDispatch() = default;

void SocketDispatch::Select(SOCKET handle, CAsyncSocket& object, long events) {
    Impl::Entry* entry = m_impl->Find(handle);
    if (!entry || entry->object != &object) entry = &m_impl->Put(handle, object, events);
    entry->events = events;
    entry->acceptArmed = true;
    entry->readArmed = true;
    entry->oobArmed = true;
    entry->writeArmed = entry->connected;
    m_impl->Sync(handle, *entry);
}

void SocketDispatch::Listening(SOCKET handle) {
    if (Impl::Entry* entry = m_impl->Find(handle)) {
        if (!entry->listening) entry->acceptArmed = true;
        entry->listening = true;
        m_impl->Sync(handle, *entry);
    }
}

void SocketDispatch::AcceptCalled(SOCKET listener) {
    if (Impl::Entry* entry = m_impl->Find(listener)) {
        entry->acceptArmed = true;
        m_impl->Sync(listener, *entry);
    }
}

void SocketDispatch::AcceptStarved(SOCKET listener) {
    const Impl::Entry* entry = m_impl->Find(listener);
    if (!entry) return;
    Impl* impl = m_impl.get();
    // Looked up again when the time is up: a listener closed meanwhile, or another socket that
    // got its number since, is left alone.
    QTimer::singleShot(kAcceptRetryMs, &impl->owner, [impl, listener, serial = entry->serial] {
        if (Impl::Entry* waiting = impl->Find(listener); waiting && waiting->serial == serial) {
            waiting->acceptArmed = true;
            impl->Sync(listener, *waiting);
        }
    });
}

void SocketDispatch::ConnectionAccepted(SOCKET listener, SOCKET connection, CAsyncSocket& object) {
    const Impl::Entry* from = m_impl->Find(listener);
    Impl::Entry& entry = m_impl->Put(connection, object, from ? from->events : 0);
    entry.connected = true;
    entry.readArmed = true;
    entry.oobArmed = true;
    entry.writeArmed = true;
    m_impl->Sync(connection, entry);
}

void SocketDispatch::ReceiveCalled(SOCKET handle, bool outOfBand) {
    if (Impl::Entry* entry = m_impl->Find(handle)) {
        (outOfBand ? entry->oobArmed : entry->readArmed) = true;
        m_impl->Sync(handle, *entry);
    }
}

void SocketDispatch::ReceiveShut(SOCKET handle) {
    if (Impl::Entry* entry = m_impl->Find(handle)) {
        entry->receiveShut = true;
        m_impl->Sync(handle, *entry);
    }
}

bool SocketDispatch::IsReceiveShut(SOCKET handle) const {
    const Impl::Entry* entry = m_impl->Find(handle);
    return entry && entry->receiveShut;
}

void SocketDispatch::Closing(SOCKET handle) {
    if (Impl::Entry* entry = m_impl->Find(handle)) {
        m_impl->Retire(handle, *entry);
        m_impl->entries.erase(handle);
    }
}

void SocketDispatch::ObjectGone(const CAsyncSocket& object) {
    for (auto it = m_impl->entries.begin(); it != m_impl->entries.end();) {
        if (it->second.object == &object) {
            m_impl->Retire(it->first, it->second);
            it = m_impl->entries.erase(it);
        } else {
            ++it;
        }
    }
}

const SocketDispatch::Counts& SocketDispatch::Counted() const {
    return m_impl->counts;
}
