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
#include "platform/sockets/SocketProbes.h"

namespace {

// How long a stream of data notifications may keep the event loop from its timers; see
// LetTimersRun.
constexpr std::chrono::microseconds kTimerTurn{1000};

constexpr QSocketNotifier::Type kNotifierTypes[kWatchCount] = {
    QSocketNotifier::Read, QSocketNotifier::Exception, QSocketNotifier::Write};

class QtReadiness final : public ReadinessSource {
public:
    QtReadiness() : m_rules(*this) {
        WhenChanged(m_parking, [this](SOCKET handle) { m_rules.Changed(handle); });
        WhenChanged(m_ends, [this](SOCKET handle) {
            const auto found = m_endSerials.find(handle);
            if (found != m_endSerials.end()) m_rules.PeerEnded(handle, found->second);
        });
    }

    NotificationRules& Rules() { return m_rules; }

    Readiness Poll(SOCKET handle) override { return PollSocket(handle); }
    int QueuedBytes(SOCKET handle) override { return QueuedSocketBytes(handle); }
    Peeked PeekByte(SOCKET handle) override { return PeekSocketByte(handle); }

    void SetWatch(SOCKET handle, std::uint64_t serial, Watch watch, bool on) override {
        QSocketNotifier*& notifier = m_notifiers[handle][static_cast<int>(watch)];
        if (!notifier) {
            if (!on) return;
            notifier = new QSocketNotifier(static_cast<qintptr>(handle),
                                           kNotifierTypes[static_cast<int>(watch)], &m_owner);
            QObject::connect(notifier, &QSocketNotifier::activated, &m_owner,
                             [this, handle, serial, watch] { Activated(handle, serial, watch); });
        }
        notifier->setEnabled(on);
    }

    bool Park(SOCKET handle) override { return m_parking.Add(handle); }

    // Without an epoll set, a connection that left its object stays open: nothing is missed
    // but its release.
    void WatchEnd(SOCKET handle, std::uint64_t serial) override {
        if (m_ends.Add(handle)) m_endSerials[handle] = serial;
    }

    // Notifiers are never deleted at once: one of them may be the one whose activation is on
    // the stack.
    void Forget(SOCKET handle) override {
        m_parking.Remove(handle);
        m_ends.Remove(handle);
        m_endSerials.erase(handle);
        const auto found = m_notifiers.find(handle);
        if (found == m_notifiers.end()) return;
        for (QSocketNotifier* notifier : found->second) {
            if (!notifier) continue;
            notifier->setEnabled(false);
            notifier->deleteLater();
        }
        m_notifiers.erase(found);
    }

    void StartTimer(int milliseconds, SOCKET handle, std::uint64_t serial) override {
        QTimer::singleShot(milliseconds, &m_owner,
                           [this, handle, serial] { m_rules.TimeUp(handle, serial); });
    }

private:
    void WhenChanged(EdgeWatch& watch, std::function<void(SOCKET)> changed) {
        if (watch.Descriptor() < 0) return;
        auto* notifier = new QSocketNotifier(watch.Descriptor(), QSocketNotifier::Read, &m_owner);
        QObject::connect(notifier, &QSocketNotifier::activated, &m_owner,
                         [this, &watch, changed = std::move(changed)] {
                             m_rules.CountWakeUp();
                             watch.TakeChanges(changed);
                         });
    }

    void Activated(SOCKET handle, std::uint64_t serial, Watch watch) {
        m_rules.CountWakeUp();
        if (m_rules.Ready(handle, serial, watch) == FD_READ) LetTimersRun();
    }

    // Qt's event loop over GLib runs timers at normal priority only until one has run; then
    // they wait until the loop goes idle or handles posted events. A connection that keeps
    // sending keeps the loop from going idle, so now and then (at most once per kTimerTurn)
    // the loop is woken, which lets it handle posted events and gives timers their turn.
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
    std::unordered_map<SOCKET, std::uint64_t> m_endSerials;
    // Parent of every notifier and timer, so that those retired with deleteLater but never
    // reached by an event loop are still deleted with the source.
    QObject m_owner;
    NotificationRules m_rules;
    std::unordered_map<SOCKET, std::array<QSocketNotifier*, kWatchCount>> m_notifiers;
    std::chrono::steady_clock::time_point m_lastWakeUp;
};

}  // namespace

NotificationRules& SocketDispatch::ForThisThread() {
    thread_local QtReadiness source;
    return source.Rules();
}
