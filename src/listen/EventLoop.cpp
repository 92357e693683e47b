/*
 * Wraps Qt Core's event loop and turns descriptor activity, repeating intervals and one deadline
 * into plain callbacks. WatchReadable and Every hand their Qt object to the caller, whose handle
 * ends the calls when destroyed. At instead shares a single timer and holds one deadline, which
 * StartStep and StepDone approach in steps.
 */
#include "listen/EventLoop.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>

namespace {

// A QTimer takes its interval as an int of milliseconds; a longer wait is made of several.
constexpr std::chrono::milliseconds kLongestStep{24 * 60 * 60 * 1000};

}  // namespace

EventLoop::EventLoop(int& argc, char** argv)
    : m_application(std::make_unique<QCoreApplication>(argc, argv)),
      m_timer(std::make_unique<QTimer>()) {
    m_timer->setSingleShot(true);
    m_timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(m_timer.get(), &QTimer::timeout, m_timer.get(), [this] { StepDone(); });
}

EventLoop::~EventLoop() {
    m_timer.reset();
}

int EventLoop::Run() {
    // QCoreApplication::exit has no effect before exec has started, so without this check an early
    // Quit would be lost and the loop would run on.
    if (m_quit) return m_status;
    QCoreApplication::exec();
    return m_status;
}

void EventLoop::Quit(int status) {
    if (m_quit) return;
    m_quit = true;
    m_status = status;
    QCoreApplication::exit(status);
}

EventLoop::ReadWatch::~ReadWatch() {
    delete m_notifier;
}

void EventLoop::ReadWatch::Stop() {
    m_notifier->setEnabled(false);
}

std::unique_ptr<EventLoop::ReadWatch> EventLoop::WatchReadable(int fd,
                                                               std::function<void()> ready) {
    auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier,
                     [ready = std::move(ready)] { ready(); });
    return std::unique_ptr<ReadWatch>(new ReadWatch(notifier));
}

EventLoop::Repeat::~Repeat() {
    delete m_timer;
}

std::unique_ptr<EventLoop::Repeat> EventLoop::Every(std::chrono::milliseconds interval,
                                                    std::function<void()> due) {
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, timer, [due = std::move(due)] { due(); });
    timer->start(interval);
    return std::unique_ptr<Repeat>(new Repeat(timer));
}

void EventLoop::At(std::chrono::steady_clock::time_point deadline, std::function<void()> due) {
    m_deadline = deadline;
    m_due = std::move(due);
    StartStep();
}

void EventLoop::StartStep() {
    // Rounded up, 0.4 ms left becomes a 1 ms step; rounded down it would be 0, and the timer would
    // fire again and again until the deadline. A passed deadline gives a negative value, which the
    // clamp makes 0. A wait of 30 hours becomes a step of 24 and one of 6.
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(m_deadline - std::chrono::steady_clock::now());
    m_timer->start(std::clamp(left, std::chrono::milliseconds(0), kLongestStep));
}

void EventLoop::StepDone() {
    if (std::chrono::steady_clock::now() < m_deadline) {
        StartStep();
        return;
    }
    m_due();
}
