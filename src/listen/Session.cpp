#include "listen/Session.h"

#include <poll.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <utility>

#include "listen/Ending.h"
#include "listen/EndpointText.h"
#include "listen/RecordNotes.h"
#include "platform/sockets/SocketProbes.h"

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

std::unique_ptr<EventLoop::ReadWatch> EventLoop::WatchReadable(int fd,
                                                               std::function<void()> ready) {
    auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier,
                     [ready = std::move(ready)] { ready(); });
    return std::unique_ptr<ReadWatch>(new ReadWatch(notifier));
}

void EventLoop::At(std::chrono::steady_clock::time_point deadline, std::function<void()> due) {
    m_deadline = deadline;
    m_due = std::move(due);
    StartStep();
}

void EventLoop::StartStep() {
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

namespace {

// The answer's words, without the white space around them and in lower case.
std::string Normalised(std::string_view line) {
    const auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!line.empty() && space(line.front())) line.remove_prefix(1);
    while (!line.empty() && space(line.back())) line.remove_suffix(1);
    std::string word(line);
    std::transform(word.begin(), word.end(), word.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return word;
}

int MillisecondsUntil(std::chrono::steady_clock::time_point deadline) {
    if (deadline == std::chrono::steady_clock::time_point::max()) return -1;
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return static_cast<int>(std::clamp<long long>(left.count(), 0, INT_MAX));
}

}  // namespace

ConnectionQuestion::ConnectionQuestion(EventOutput& output, int inputFd, int wakeFd)
    : m_output(output), m_inputFd(inputFd), m_wakeFd(wakeFd) {}

ConnectionQuestion::Answer ConnectionQuestion::Ask(std::string_view peer,
                                                   std::chrono::steady_clock::time_point deadline) {
    const std::string question = "connection from " + std::string(peer) + ", accept? [Y/n]\n";
    while (true) {
        m_output.Say(question);
        switch (WaitForLine(deadline)) {
            case Wait::Interrupted:
                return Answer::Interrupted;
            case Wait::Ended:
                return Answer::Refuse;
            case Wait::Line:
                break;
        }
        const std::size_t end = m_pending.find('\n');
        const std::string word = Normalised(std::string_view(m_pending).substr(0, end));
        m_pending.erase(0, end + 1);
        if (word.empty() || word == "y" || word == "yes") return Answer::Take;
        if (word == "n" || word == "no") return Answer::Refuse;
    }
}

ConnectionQuestion::Wait ConnectionQuestion::WaitForLine(
    std::chrono::steady_clock::time_point deadline) {
    while (m_pending.find('\n') == std::string::npos) {
        if (m_inputEnded) {
            // A last line without a line end still counts as an answer.
            if (m_pending.empty()) return Wait::Ended;
            m_pending.push_back('\n');
            return Wait::Line;
        }
        if (EndSignals::Arrived() != 0) return Wait::Interrupted;
        pollfd waits[] = {{m_inputFd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
        const int ready = ::poll(waits, m_wakeFd >= 0 ? 2 : 1, MillisecondsUntil(deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0 || (ready > 0 && waits[1].revents != 0)) return Wait::Interrupted;
        char bytes[256];
        const ssize_t count = ::read(m_inputFd, bytes, sizeof bytes);
        if (count > 0) {
            m_pending.append(bytes, static_cast<std::size_t>(count));
        } else if (count == 0 || (errno != EINTR && errno != EAGAIN)) {
            m_inputEnded = true;
        }
    }
    return Wait::Line;
}

SlotReport::SlotReport(EventOutput& output, Ending& ending, Framing framing)
    : m_output(output), m_ending(ending), m_framer(framing) {}

void SlotReport::Holds(std::string peer) {
    m_peer = std::move(peer);
}

void SlotReport::Displaced(int connection) {
    FinishRecord();
    if (m_ending.IsOver()) return;
    const int unread = std::max(0, QueuedSocketBytes(connection));
    if (!m_output.Displaced(m_peer, static_cast<std::uint64_t>(unread))) m_ending.OutputGone();
}

void SlotReport::ShowReceived(const unsigned char* bytes, int count) {
    if (m_ending.IsOver()) return;
    // A read of a flood of small records completes thousands of them.
    if (m_framer.Framed()) m_output.HoldLines();
    m_framer.Take(bytes, static_cast<std::size_t>(count),
                  [this](const unsigned char* record, std::size_t size, Arrival arrival) {
                      return ShowRecord(record, size, arrival);
                  });
    if (m_framer.Framed() && !m_output.ReleaseLines()) m_ending.OutputGone();
}

bool SlotReport::ShowRecord(const unsigned char* bytes, std::size_t count, Arrival arrival) {
    const ReceivedParts parts = m_texts.Read(bytes, count);
    if (!m_output.Read(m_peer, bytes, count, parts, arrival))
        m_ending.OutputGone();
    else
        m_ending.ReadShown(parts);
    return !m_ending.IsOver();
}

void SlotReport::FinishRecord() {
    if (m_ending.IsOver()) return;
    m_framer.Finish([this](const unsigned char* record, std::size_t size, Arrival arrival) {
        return ShowRecord(record, size, arrival);
    });
}

void SlotReport::ConnectionEnded() {
    FinishRecord();
    if (m_ending.IsOver()) return;
    if (!m_output.Connection(ConnectionEvent::Closed, m_peer)) m_ending.OutputGone();
    m_ending.ConnectionClosed();
}

ListenSocket::ListenSocket(EventOutput& output, Ending& ending, SlotReport& report,
                           ConnectionQuestion* question)
    : m_output(output), m_ending(ending), m_report(report), m_question(question) {}

void ListenSocket::OnAccept(int errorCode) {
    TakeRequest(*this, errorCode);
}

void ListenSocket::TakeRequest(Socket& listener, int errorCode) {
    m_listener = &listener;
    // The base empties the slot before it announces the request; when no connection is taken,
    // the one it held goes back. No event has run in between, so nothing was missed.
    m_held = m_clientSocket.Descriptor();
    m_taken = false;
    m_accepting = true;
    CServerSocket::OnAccept(errorCode);
    m_accepting = false;
    if (!m_taken) m_clientSocket.Hold(m_held);
    m_ending.EndIfQuiet();
}

bool ListenSocket::Idle(bool slotEnding) const {
    return !m_accepting && (slotEnding || m_clientSocket.Descriptor() < 0);
}

bool ListenSocket::Accept(Socket& connected, sockaddr_storage*) {
    if (m_ending.IsOver()) return false;
    sockaddr_storage peer{};
    if (!m_listener->Socket::Accept(connected, &peer)) return false;
    const std::string peerText = EndpointText(peer);
    if (!m_output.Connection(ConnectionEvent::Request, peerText)) m_ending.OutputGone();
    const ConnectionQuestion::Answer answer = m_ending.IsOver() || !m_question
                                                  ? ConnectionQuestion::Answer::Take
                                                  : m_question->Ask(peerText, m_ending.Deadline());
    if (m_ending.IsOver() || answer != ConnectionQuestion::Answer::Take) {
        connected.Close();
        if (answer == ConnectionQuestion::Answer::Refuse &&
            !m_output.Connection(ConnectionEvent::Refused, peerText))
            m_ending.OutputGone();
        return false;
    }
    if (m_held >= 0) ReadHeld(connected);
    if (m_ending.IsOver()) {
        // The held connection's reads ended the program: the newcomer is not taken.
        connected.Close();
        return false;
    }
    if (m_held >= 0) m_report.Displaced(m_held);
    if (!m_output.Connection(ConnectionEvent::Accepted, peerText)) m_ending.OutputGone();
    m_report.Holds(peerText);
    m_taken = true;
    return true;
}

// A client that connects again for every record has often sent its record and closed before its
// next connection is taken; a client that is displaced has had its bytes there before the
// newcomer's request. Either way they are its own, and are written as its own before the
// newcomer's "accepted". No event runs meanwhile, so the slot can lend its place.
void ListenSocket::ReadHeld(Socket& slot) {
    const int newcomer = slot.Descriptor();
    slot.Disown();
    slot.Hold(m_held);
    static_assert(CClientSocket::kReadSize == kLargestRead);
    auto buffer = std::make_unique_for_overwrite<unsigned char[]>(CClientSocket::kReadSize + 1);
    bool ended = false;
    while (!m_ending.IsOver()) {
        const ssize_t received = slot.Receive(buffer.get(), CClientSocket::kReadSize);
        if (received > 0) {
            buffer[static_cast<std::size_t>(received)] = 0;
            m_report.ShowReceived(buffer.get(), static_cast<int>(received));
            continue;
        }
        // Nothing more for now, or the end of the stream (a reset ends it too).
        ended = received == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
        break;
    }
    slot.Disown();
    slot.Hold(newcomer);
    if (!ended) return;
    // The layer closes the ended connection once it sees its end, quietly, as the slot no
    // longer holds it.
    m_report.ConnectionEnded();
    m_held = -1;
}
