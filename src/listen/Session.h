#pragma once
// The terminal program's session: the event loop, the listening socket of the window run from a
// terminal, the report of its client slot, and the question put to the person at the terminal.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "listen/EventOutput.h"
#include "listen/RecordFramer.h"
#include "listen/RecordTexts.h"
#include "net/ReceivedView.h"
#include "net/ServerSocket.h"

class QCoreApplication;
class QSocketNotifier;
class QTimer;
class Ending;

// The terminal program's event loop: Qt Core's, which also delivers the socket layer's
// notifications. Besides the command line, the only place in the program that speaks to Qt.
class EventLoop {
public:
    // Makes the application object; Qt may take its own options from the command line.
    EventLoop(int& argc, char** argv);
    ~EventLoop();
    EventLoop(const EventLoop&) = delete;
    EventLoop& operator=(const EventLoop&) = delete;

    // Runs events until Quit, and returns the status Quit gave. After a Quit that came before,
    // returns at once.
    int Run();
    // Ends Run (or the Run to come) with `status`. The first call decides.
    void Quit(int status);

    // Calls `ready` whenever `fd` has something to read, for as long as the watch lives.
    class ReadWatch {
    public:
        ~ReadWatch();
        ReadWatch(const ReadWatch&) = delete;
        ReadWatch& operator=(const ReadWatch&) = delete;

    private:
        friend class EventLoop;
        explicit ReadWatch(QSocketNotifier* notifier) : m_notifier(notifier) {}
        QSocketNotifier* m_notifier;
    };
    std::unique_ptr<ReadWatch> WatchReadable(int fd, std::function<void()> ready);

    // Calls `due` once, at `deadline` on the steady clock (from the loop, soon, when it has
    // passed); replaces the call an earlier At set up.
    void At(std::chrono::steady_clock::time_point deadline, std::function<void()> due);

private:
    // The timer runs in steps of at most a day, which its interval can hold.
    void StartStep();
    void StepDone();

    std::unique_ptr<QCoreApplication> m_application;
    std::unique_ptr<QTimer> m_timer;
    std::chrono::steady_clock::time_point m_deadline;
    std::function<void()> m_due;
    bool m_quit = false;
    int m_status = 0;
};

// Asks the person at the terminal whether to take a connection: the question goes to standard
// error, the answer is the next line of standard input.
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

// The terminal program's view of the client slot: writes each read of the connection in the slot
// (or each record framed from its reads), its end, and its leaving the slot for a newer
// connection, with that connection's peer.
class SlotReport final : public ReceivedView {
public:
    SlotReport(EventOutput& output, Ending& ending, Framing framing = {});

    // The slot holds a connection from `peer` now.
    void Holds(std::string peer);
    // `connection`, which the slot held until now, has left it for a newer one: writes the
    // record it had begun, as incomplete, and says so, with the bytes it had received that no
    // read took, counted without reading them.
    void Displaced(int connection);

    // The terminal has no box to show: the request is reported, and asked about, once its
    // connection is there and its client known (see ListenSocket).
    void AnnounceConnectionRequest() override {}
    // Writes the read, or the records it completes, and counts them towards the end.
    void ShowReceived(const unsigned char* bytes, int count) override;
    // Writes the record the connection had begun, as incomplete, and the end of the connection
    // in the slot, and counts it towards the end.
    void ConnectionEnded() override;

private:
    // Writes one record; false once the program is over.
    bool ShowRecord(const unsigned char* bytes, std::size_t count, Arrival arrival);
    // Writes what the framer kept of the connection's last record, as incomplete.
    void FinishRecord();

    EventOutput& m_output;
    Ending& m_ending;
    std::string m_peer;
    RecordTexts m_texts;
    RecordFramer m_framer;
};

// The window's listening socket, run from a terminal: the same start sequence, client slot and
// announcement, with each connection reported, and taken only when the person agrees (or at
// once, with --accept=all).
//
// The question names the client, whose address is known only once its connection has been
// accepted; so the connection is accepted into the slot first and the question asked then,
// before any event runs. A refused connection is closed there unread, and the slot is given back
// the connection it held before the request: refusing a newcomer does not cost the client being
// tested its place.
class ListenSocket final : public CServerSocket {
public:
    // `question` is nullptr to take every connection without asking.
    ListenSocket(EventOutput& output, Ending& ending, SlotReport& report,
                 ConnectionQuestion* question);

    void OnAccept(int errorCode) override;
    // A connection request on `listener`, this socket or another listening one: handled as
    // this socket's own, into the one client slot.
    void TakeRequest(Socket& listener, int errorCode);
    bool Accept(Socket& connected, sockaddr_storage* peer = nullptr) override;

    // Whether the slot holds no connection (or the slot's connection is ending, when
    // `slotEnding`) and none is being taken.
    bool Idle(bool slotEnding) const;

private:
    // Reads what the connection held in the slot before the request has received by now,
    // through `slot`, which holds the newcomer and holds it again afterwards. Forgets the held
    // connection when that reaches its end.
    void ReadHeld(Socket& slot);

    EventOutput& m_output;
    Ending& m_ending;
    SlotReport& m_report;
    ConnectionQuestion* m_question;
    // The listening socket whose request is being taken.
    Socket* m_listener = this;
    // The connection the slot held when the request came: it goes back to the slot unless a
    // newer one is taken.
    int m_held = -1;
    bool m_taken = false;
    bool m_accepting = false;
};
