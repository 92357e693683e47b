#pragma once
// Asks the person at the terminal whether to take a connection: the question goes to standard
// error, the answer is the next line of standard input.

#include <chrono>
#include <string>
#include <string_view>

class EventOutput;

class ConnectionQuestion {
public:
    enum class Answer { Take, Refuse, Interrupted };

    // Reads answers from `inputFd`; a wait for one also ends when `wakeFd` becomes readable.
    ConnectionQuestion(EventOutput& output, int inputFd, int wakeFd);

    // Asks about the connection from `peer` and waits for the answer, running no events
    // meanwhile. An empty line, y or yes takes it; n, no or the end of input refuses it (and
    // every later one); anything else asks again. Interrupted when `deadline` passes or the
    // wake descriptor becomes readable first.
    Answer Ask(std::string_view peer, std::chrono::steady_clock::time_point deadline);

private:
    enum class Wait { Line, Ended, Interrupted };
    // Waits until m_pending holds a whole line, the input has ended, or the wait is
    // interrupted.
    Wait WaitForLine(std::chrono::steady_clock::time_point deadline);

    EventOutput& m_output;
    int m_inputFd;
    int m_wakeFd;
    // What has been read of the input beyond the answers taken so far.
    std::string m_pending;
    bool m_inputEnded = false;
};
