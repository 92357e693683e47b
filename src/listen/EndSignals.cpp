#include "listen/EndSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

namespace {

constexpr int kEndSignals[] = {SIGINT, SIGTERM};

volatile std::sig_atomic_t g_arrived = 0;
volatile std::sig_atomic_t g_doneArrived = 0;
// The write ends of the wake pipes while an EndSignals lives, else -1.
volatile std::sig_atomic_t g_wakeWrite = -1;
volatile std::sig_atomic_t g_doneWrite = -1;

void Wake(int fd) {
    if (fd < 0) return;
    const int savedErrno = errno;
    const char byte = 1;
    // The pipe is non-blocking: once it holds a byte, more change nothing.
    [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    errno = savedErrno;
}

void NoteSignal(int signal) {
    if (g_arrived == 0) g_arrived = signal;
    Wake(g_wakeWrite);
}

void NoteClientDone(int) {
    g_doneArrived = 1;
    Wake(g_doneWrite);
}

void Handle(int signal, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a write blocked on a full pipe or a wait for an answer returns, so that
    // the end is not held up by a reader that does not read.
    action.sa_flags = 0;
    ::sigaction(signal, &action, nullptr);
}

// A non-blocking pipe whose read end the loop watches; false when none can be made.
bool MakeWakePipe(int& readEnd, int& writeEnd) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    readEnd = ends[0];
    writeEnd = ends[1];
    return true;
}

void Drain(int fd) {
    char bytes[16];
    while (::read(fd, bytes, sizeof bytes) > 0) {
    }
}

// Holds the noted signals back while the wake pipes change hands, so that no handler writes to
// a descriptor being closed.
class SignalsHeld {
public:
    SignalsHeld() {
        sigset_t held;
        sigemptyset(&held);
        for (const int signal : kEndSignals) sigaddset(&held, signal);
        sigaddset(&held, SIGUSR1);
        ::sigprocmask(SIG_BLOCK, &held, &m_before);
    }
    ~SignalsHeld() { ::sigprocmask(SIG_SETMASK, &m_before, nullptr); }

private:
    sigset_t m_before;
};

}  // namespace

void EndSignals::NoteFromNowOn() {
    for (const int signal : kEndSignals) Handle(signal, NoteSignal);
    Handle(SIGUSR1, NoteClientDone);
}

EndSignals::EndSignals(EventLoop& loop, std::function<void(int signal)> arrived,
                       std::function<void()> clientDone) {
    if (MakeWakePipe(m_wakeRead, m_wakeWrite)) {
        m_watch = loop.WatchReadable(m_wakeRead, [this, arrived = std::move(arrived)] {
            Drain(m_wakeRead);
            if (g_arrived != 0) arrived(g_arrived);
        });
    }
    if (MakeWakePipe(m_doneRead, m_doneWrite)) {
        m_doneWatch = loop.WatchReadable(m_doneRead, [this, clientDone = std::move(clientDone)] {
            Drain(m_doneRead);
            clientDone();
        });
    }
    const SignalsHeld held;
    g_wakeWrite = m_wakeWrite;
    g_doneWrite = m_doneWrite;
    // Those that came while the program started.
    if (g_arrived != 0) Wake(m_wakeWrite);
    if (g_doneArrived != 0) Wake(m_doneWrite);
}

EndSignals::~EndSignals() {
    {
        const SignalsHeld held;
        g_wakeWrite = -1;
        g_doneWrite = -1;
    }
    m_watch.reset();
    m_doneWatch.reset();
    for (const int fd : {m_wakeRead, m_wakeWrite, m_doneRead, m_doneWrite})
        if (fd >= 0) ::close(fd);
}

int EndSignals::Arrived() {
    return g_arrived;
}

void EndSignals::DieOf(int signal) {
    Handle(signal, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
    std::raise(signal);
    std::_Exit(128 + signal);
}
