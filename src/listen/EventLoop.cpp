#include "listen/EventLoop.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>

namespace {

// A QTimer takes its interval as an int of milliseconds; a longer wait is made of several.
constexpr std::chrono::milliseconds kLongestStep{24 * 60 * 60 * 1000};

}  // namespace

CEventLoop::CEventLoop(int& argc, char** argv)
    : m_pApplication(std::make_unique<QCoreApplication>(argc, argv)),
      m_pTimer(std::make_unique<QTimer>()) {
    m_pTimer->setSingleShot(true);
    m_pTimer->setTimerType(Qt::PreciseTimer);
    QObject::connect(m_pTimer.get(), &QTimer::timeout, m_pTimer.get(), [this] { StepDone(); });
}

CEventLoop::~CEventLoop() {
    m_pTimer.reset();
}

int CEventLoop::Run() {
    if (m_bQuit) return m_nStatus;
    QCoreApplication::exec();
    return m_nStatus;
}

void CEventLoop::Quit(int status) {
    if (m_bQuit) return;
    m_bQuit = true;
    m_nStatus = status;
    QCoreApplication::exit(status);
}

CEventLoop::CReadWatch::~CReadWatch() {
    delete m_pNotifier;
}

std::unique_ptr<CEventLoop::CReadWatch> CEventLoop::WatchReadable(int fd,
                                                                  std::function<void()> ready) {
    auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier,
                     [ready = std::move(ready)] { ready(); });
    return std::unique_ptr<CReadWatch>(new CReadWatch(notifier));
}

void CEventLoop::At(std::chrono::steady_clock::time_point deadline, std::function<void()> due) {
    m_deadline = deadline;
    m_due = std::move(due);
    StartStep();
}

void CEventLoop::StartStep() {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(m_deadline - std::chrono::steady_clock::now());
    m_pTimer->start(std::clamp(left, std::chrono::milliseconds(0), kLongestStep));
}

void CEventLoop::StepDone() {
    if (std::chrono::steady_clock::now() < m_deadline) {
        StartStep();
        return;
    }
    m_due();
}
