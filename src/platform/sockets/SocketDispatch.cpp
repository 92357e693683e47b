// The readiness source of the program: the notification rules' watches as QSocketNotifiers and
// their timers as QTimers, on the event loop of the thread that owns the rules.

#include "platform/sockets/SocketDispatch.h"

#include <QAbstractEventDispatcher>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <array>
#include <chrono>
#include <functional>
#include <unordered_map>

#include "platform/sockets/EdgeWatch.h"
#include "platform/sockets/Socket.h"
#include "platform/sockets/SocketProbes.h"

namespace {

// How long a stream of data notifications may keep the event loop from its timers; see
// LetTimersRun.
constexpr std::chrono::microseconds kTimerTurn{1000};

constexpr QSocketNotifier::Type kNotifierTypes[kWatchCount] = {
    QSocketNotifier::Read, QSocketNotifier::Exception, QSocketNotifier::Write};

class QtReadiness final : public ReadinessSource {
public:
    QtReadiness() : m_rules(*this) { Start(); }

    // Makes the epoll sets that are not made yet, and watches them.
    bool Start() {
        return Open(m_parking, [this](int fd) { m_rules.Changed(fd); }) &&
               Open(m_ends, [this](int fd) {
                   const auto found = m_endSerials.find(fd);
                   if (found != m_endSerials.end()) m_rules.PeerEnded(fd, found->second);
               });
    }

    NotificationRules& Rules() { return m_rules; }

    Readiness Poll(int fd) override { return PollSocket(fd); }
    int QueuedBytes(int fd) override { return QueuedSocketBytes(fd); }
    Peeked PeekByte(int fd) override { return PeekSocketByte(fd); }

    void SetWatch(int fd, std::uint64_t serial, Watch watch, bool on) override {
        QSocketNotifier*& notifier = m_notifiers[fd][static_cast<int>(watch)];
        if (!notifier) {
            if (!on) return;
            notifier = new QSocketNotifier(static_cast<qintptr>(fd),
                                           kNotifierTypes[static_cast<int>(watch)], &m_owner);
            QObject::connect(notifier, &QSocketNotifier::activated, &m_owner,
                             [this, fd, serial, watch] { Activated(fd, serial, watch); });
        }
        notifier->setEnabled(on);
    }

    bool Park(int fd) override { return m_parking.Add(fd); }

    // Without an epoll set, a connection that left its object stays open: nothing is missed
    // but its release.
    void WatchEnd(int fd, std::uint64_t serial) override {
        if (m_ends.Add(fd)) m_endSerials[fd] = serial;
    }

    // Notifiers are never deleted at once: one of them may be the one whose activation is on
    // the stack.
    void Forget(int fd) override {
        m_parking.Remove(fd);
        m_ends.Remove(fd);
        m_endSerials.erase(fd);
        const auto found = m_notifiers.find(fd);
        if (found == m_notifiers.end()) return;
        for (QSocketNotifier* notifier : found->second) {
            if (!notifier) continue;
            notifier->setEnabled(false);
            notifier->deleteLater();
        }
        m_notifiers.erase(found);
    }

    void StartTimer(int milliseconds, int fd, std::uint64_t serial) override {
        QTimer::singleShot(milliseconds, &m_owner,
                           [this, fd, serial] { m_rules.TimeUp(fd, serial); });
    }

private:
    bool Open(EdgeWatch& watch, std::function<void(int)> changed) {
        if (watch.Descriptor() >= 0) return true;
        if (!watch.Open()) return false;
        auto* notifier = new QSocketNotifier(watch.Descriptor(), QSocketNotifier::Read, &m_owner);
        QObject::connect(notifier, &QSocketNotifier::activated, &m_owner,
                         [this, &watch, changed = std::move(changed)] {
                             m_rules.CountWakeUp();
                             watch.TakeChanges(changed);
                         });
        return true;
    }

    void Activated(int fd, std::uint64_t serial, Watch watch) {
        m_rules.CountWakeUp();
        if (m_rules.Ready(fd, serial, watch) == kReadEvent) LetTimersRun();
    }

    // Qt's event loop over GLib runs timers at normal priority only until one has run; then
    // they wait until the loop goes idle or delivers posted events. A connection that keeps
    // sending keeps the loop from going idle, so now and then (at most once per kTimerTurn)
    // the loop is woken, which makes it deliver posted events and gives timers their turn.
    // Qt 6.4 has not been seen to starve a timer without this (in a flood of the window a 5 ms
    // timer ticked at most 109 ms apart without it, 27 ms with it); it stays because nothing
    // else promises that turn to a front end whose reads post no event (a program without a
    // window, a text that does not change), and it costs a clock read per read.
    void LetTimersRun() {
        const auto now = std::chrono::steady_clock::now();
        if (now - m_lastWakeUp < kTimerTurn) return;
        m_lastWakeUp = now;
        if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
            dispatcher->wakeUp();
    }

    // Declared first, so that they are closed last, after the notifiers that watch them are
    // deleted.
    EdgeWatch m_parking{EdgeWatch::Wake::OnChange};
    EdgeWatch m_ends{EdgeWatch::Wake::OnEnd};
    std::unordered_map<int, std::uint64_t> m_endSerials;
    // Parent of every notifier and timer, so that those retired with deleteLater but never
    // reached by an event loop are still deleted with the source.
    QObject m_owner;
    NotificationRules m_rules;
    std::unordered_map<int, std::array<QSocketNotifier*, kWatchCount>> m_notifiers;
    std::chrono::steady_clock::time_point m_lastWakeUp;
};

}  // namespace

namespace {

QtReadiness& ThisThreadsSource() {
    thread_local QtReadiness source;
    return source;
}

}  // namespace

NotificationRules& SocketDispatch::ForThisThread() {
    return ThisThreadsSource().Rules();
}

bool StartSockets() {
    return ThisThreadsSource().Start();
}
