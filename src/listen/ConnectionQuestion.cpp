/*
 * Puts a yes-or-no question and blocks in poll until a line of input answers it, without going
 * back to the event loop. Input gathers in m_pending, which outlives the call: lines typed ahead
 * answer later questions, and half a line left by an interrupted wait is completed in a later one.
 */
#include "listen/ConnectionQuestion.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>

#include "listen/EndSignals.h"
#include "listen/EventOutput.h"

namespace {

// The answer's words, without the white space around them and in lower case.
std::string Normalised(std::string_view line) {
    // The cast is needed because isspace is undefined for negative values, which a plain char
    // above 127 can be.
    const auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!line.empty() && space(line.front())) line.remove_prefix(1);
    while (!line.empty() && space(line.back())) line.remove_suffix(1);
    std::string word(line);
    std::transform(word.begin(), word.end(), word.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return word;
}

int MillisecondsUntil(std::chrono::steady_clock::time_point deadline) {
    // max() stands for no deadline, which poll expects as -1.
    if (deadline == std::chrono::steady_clock::time_point::max()) return -1;
    // Rounded up, so that poll does not give up just before the deadline: 0.4 ms left becomes 1,
    // not 0. A deadline already past gives 0, which makes poll return at once.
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
        // Wait::Line guarantees a line end in m_pending, so `end` is not npos and the erase below
        // removes exactly this line.
        const std::size_t end = m_pending.find('\n');
        const std::string word = Normalised(std::string_view(m_pending).substr(0, end));
        m_pending.erase(0, end + 1);
        if (word.empty() || word == "y" || word == "yes") return Answer::Take;
        if (word == "n" || word == "no") return Answer::Refuse;
    }
}

ConnectionQuestion::Wait ConnectionQuestion::WaitForLine(
    std::chrono::steady_clock::time_point deadline) {
    // A line that is already pending is returned without a look at signals or the deadline.
    while (m_pending.find('\n') == std::string::npos) {
        if (m_inputEnded) {
            // A last line without a line end still counts as an answer.
            if (m_pending.empty()) return Wait::Ended;
            m_pending.push_back('\n');
            return Wait::Line;
        }
        // Asked again on each round, because a signal that breaks off poll leads back here through
        // EINTR.
        if (EndSignals::Arrived() != 0) return Wait::Interrupted;
        pollfd waits[] = {{m_inputFd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
        // Without a wake descriptor only the first entry is polled, and waits[1].revents keeps its
        // initial 0.
        const int ready = ::poll(waits, m_wakeFd >= 0 ? 2 : 1, MillisecondsUntil(deadline));
        if (ready < 0 && errno == EINTR) continue;
        // Tested before the input is read, so an interruption wins when both descriptors are
        // ready.
        if (ready == 0 || (ready > 0 && waits[1].revents != 0)) return Wait::Interrupted;
        char bytes[256];
        const ssize_t count = ::read(m_inputFd, bytes, sizeof bytes);
        if (count > 0) {
            m_pending.append(bytes, static_cast<std::size_t>(count));
        } else if (count == 0 || (errno != EINTR && errno != EAGAIN)) {
            // Stays set: once m_pending is used up, each later question is refused without another
            // read.
            m_inputEnded = true;
        }
    }
    return Wait::Line;
}
