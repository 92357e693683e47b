#include "listen/Ending.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "listen/LineEncoding.h"
#include "listen/ReadLine.h"

namespace {

// The longest piece of a text that the reason quotes, in code units.
constexpr std::size_t kQuotedUnits = 80;

// `text`, cut to kQuotedUnits, as a plain line writes it.
std::string Quoted(std::u16string_view text) {
    LineBuffer line;
    line.AppendEncoded(text.substr(0, kQuotedUnits), WritePlainText);
    std::string quoted(line.Data(), line.Size());
    if (text.size() > kQuotedUnits) quoted += "...";
    return quoted;
}

std::string Counted(std::uint64_t count, const char* unit) {
    return std::to_string(count) + " " + unit + (count == 1 ? "" : "s");
}

}  // namespace

Ending::Ending(EventLoop& loop, const ListenOptions& options)
    : m_loop(loop),
      m_count(options.count),
      m_expect(options.expect),
      m_timeout(options.timeout),
      m_connections(options.connections),
      m_unit(options.framing.Framed() ? "record" : "read") {}

void Ending::Start() {
    if (!m_timeout) return;
    m_deadline = std::chrono::steady_clock::now() + *m_timeout;
    m_loop.At(m_deadline, [this] { Finish(StatusUnmet(), Cause::Timeout); });
}

void Ending::ReadShown(const ReceivedParts& parts) {
    ++m_shown;
    if ((m_count && m_shown >= *m_count) || (m_expect && parts.DisplayTextIs(*m_expect))) {
        Finish(kStatusMet);
        return;
    }
    if (m_expect) {
        m_lastText.assign(parts.first);
        m_lastText.push_back(u':');
        m_lastText.append(parts.second);
    }
}

void Ending::ConnectionClosed() {
    ++m_closed;
    if (m_connections && m_closed >= *m_connections) Finish(StatusUnmet(), Cause::Connections);
    EndIfQuiet(true);
}

void Ending::ClientDone() {
    m_clientDone = true;
    EndIfQuiet();
}

void Ending::EndIfQuiet(bool slotEnding) {
    if (m_clientDone && m_quiet && m_quiet(slotEnding)) Finish(StatusUnmet(), Cause::ClientDone);
}

std::string Ending::UnmetReason() const {
    if (m_status != kStatusNotMet || m_cause == Cause::None) return {};
    std::string reason = m_cause == Cause::Timeout ? "at the timeout"
                         : m_cause == Cause::ClientDone
                             ? "once the client was done"
                             : "after " + Counted(m_closed, "closed connection");
    reason += ", " + Counted(m_shown, m_unit) + " had come";
    if (m_count && m_shown < *m_count)
        reason += " of the " + std::to_string(*m_count) + " that --count expects";
    if (m_expect) {
        reason += std::string(m_count ? " and" : ",") + " none of them was \"" + Quoted(*m_expect) +
                  "\" (--expect)";
        if (m_shown > 0) reason += "; the last was \"" + Quoted(m_lastText) + "\"";
    }
    return reason;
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

void Ending::Finish(int status, Cause cause) {
    if (m_over) return;
    m_over = true;
    m_status = status;
    m_cause = cause;
    m_loop.Quit(status);
}

namespace {

constexpr int kEndSignals[] = {SIGINT, SIGTERM};

volatile std::sig_atomic_t g_arrived = 0;
int g_wakeWrite = -1;
int g_doneWrite = -1;

void Wake(int fd) {
    const int savedErrno = errno;
    const char byte = 1;
    // The pipe is non-blocking: once it holds a byte, more change nothing.
    [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    errno = savedErrno;
}

void NoteClientDone(int) {
    Wake(g_doneWrite);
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

void NoteSignal(int signal) {
    if (g_arrived == 0) g_arrived = signal;
    Wake(g_wakeWrite);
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

EndSignals::EndSignals(EventLoop& loop, std::function<void(int signal)> arrived,
                       std::function<void()> clientDone) {
    if (MakeWakePipe(m_wakeRead, m_wakeWrite)) {
        m_watch = loop.WatchReadable(m_wakeRead, [this, arrived = std::move(arrived)] {
            Drain(m_wakeRead);
            if (g_arrived != 0) arrived(g_arrived);
        });
    }
    g_wakeWrite = m_wakeWrite;
    for (const int signal : kEndSignals) Handle(signal, NoteSignal);
    if (clientDone && MakeWakePipe(m_doneRead, m_doneWrite)) {
        m_doneWatch = loop.WatchReadable(m_doneRead, [this, clientDone = std::move(clientDone)] {
            Drain(m_doneRead);
            clientDone();
        });
        g_doneWrite = m_doneWrite;
        Handle(SIGUSR1, NoteClientDone);
    }
}

EndSignals::~EndSignals() {
    for (const int signal : kEndSignals) Handle(signal, SIG_DFL);
    if (m_doneWatch) Handle(SIGUSR1, SIG_DFL);
    m_watch.reset();
    m_doneWatch.reset();
    g_wakeWrite = -1;
    g_doneWrite = -1;
    for (const int fd : {m_wakeRead, m_wakeWrite, m_doneRead, m_doneWrite})
        if (fd >= 0) ::close(fd);
}

int EndSignals::Arrived() {
    return g_arrived;
}

void EndSignals::DieOf(int signal) {
    Handle(signal, SIG_DFL);
    std::raise(signal);
    std::_Exit(128 + signal);
}
