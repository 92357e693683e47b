#include "listen/Ending.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

Ending::Ending(EventLoop& loop, const ListenOptions& options)
    : m_loop(loop), m_count(options.count), m_expect(options.expect), m_timeout(options.timeout) {}

void Ending::Start() {
    if (!m_timeout) return;
    m_deadline = std::chrono::steady_clock::now() + *m_timeout;
    m_loop.At(m_deadline, [this] { Finish(StatusUnmet()); });
}

void Ending::ReadShown(const ReceivedParts& parts) {
    ++m_shown;
    if ((m_count && m_shown >= *m_count) || (m_expect && parts.DisplayTextIs(*m_expect)))
        Finish(kStatusMet);
}

void Ending::OutputGone() {
    Finish(StatusUnmet());
}

void Ending::Signalled(int signal) {
    if (m_over) return;
    m_signal = signal;
    Finish(128 + signal);
}

int Ending::StatusUnmet() const {
    return m_count || m_expect ? kStatusNotMet : kStatusMet;
}

void Ending::Finish(int status) {
    if (m_over) return;
    m_over = true;
    m_loop.Quit(status);
}

namespace {

constexpr int kEndSignals[] = {SIGINT, SIGTERM};

volatile std::sig_atomic_t g_arrived = 0;
int g_wakeWrite = -1;

void NoteSignal(int signal) {
    if (g_arrived == 0) g_arrived = signal;
    const int savedErrno = errno;
    const char byte = 1;
    // The pipe is non-blocking: once it holds a byte, more change nothing.
    [[maybe_unused]] const ssize_t written = ::write(g_wakeWrite, &byte, 1);
    errno = savedErrno;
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

}  // namespace

EndSignals::EndSignals(EventLoop& loop, std::function<void(int signal)> arrived) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) {
        m_wakeRead = ends[0];
        m_wakeWrite = ends[1];
    }
    g_wakeWrite = m_wakeWrite;
    if (m_wakeRead >= 0) {
        m_watch = loop.WatchReadable(m_wakeRead, [this, arrived = std::move(arrived)] {
            char bytes[16];
            while (::read(m_wakeRead, bytes, sizeof bytes) > 0) {
            }
            if (g_arrived != 0) arrived(g_arrived);
        });
    }
    for (const int signal : kEndSignals) Handle(signal, NoteSignal);
}

EndSignals::~EndSignals() {
    for (const int signal : kEndSignals) Handle(signal, SIG_DFL);
    m_watch.reset();
    g_wakeWrite = -1;
    if (m_wakeRead >= 0) ::close(m_wakeRead);
    if (m_wakeWrite >= 0) ::close(m_wakeWrite);
}

int EndSignals::Arrived() {
    return g_arrived;
}

void EndSignals::DieOf(int signal) {
    Handle(signal, SIG_DFL);
    std::raise(signal);
    std::_Exit(128 + signal);
}
