#pragma once
// The window's listening socket, run from a terminal: the same client slot and announcement,
// with each connection reported, and taken only when the person agrees (or at once, with
// --accept=all).
//
// Before a request is taken, what the slot's connection had received by then is read and
// written as its own (and its end, when its client has ended it). The question names the client,
// whose address is known only once its connection has been accepted; so the connection is
// accepted into the slot first and the question asked then, before any event runs. A refused
// connection is closed there unread, and the slot is given back the connection it held before
// the request: refusing a newcomer does not cost the client being tested its place.

#include <sys/socket.h>

#include "net/ServerSocket.h"

class ConnectionQuestion;
class DisplacedConnections;
class Ending;
class EventOutput;
class SlotReport;

class ListenSocket final : public CServerSocket {
public:
    // `question` is nullptr to take every connection without asking.
    ListenSocket(EventOutput& output, Ending& ending, SlotReport& report,
                 DisplacedConnections& displaced, ConnectionQuestion* question);

    void OnAccept(int errorCode) override;
    // A connection request on `listener`, this socket or another listening one: handled as
    // this socket's own, into the one client slot.
    void TakeRequest(Socket& listener, int errorCode);
    bool Accept(Socket& connected, sockaddr_storage* peer = nullptr) override;

    // Whether nothing is left to read in the slot: no connection is being taken, and the slot
    // holds none, or its connection has nothing queued and is still open (or is ending, when
    // `slotEnding`).
    bool Quiet(bool slotEnding) const;

private:
    // The connection held in the slot before the request has ended while the newcomer was
    // being taken: reads what it sent, through `slot`, which holds the newcomer and holds it
    // again afterwards, and writes its end.
    void EndHeld(Socket& slot);

    EventOutput& m_output;
    Ending& m_ending;
    SlotReport& m_report;
    DisplacedConnections& m_displaced;
    ConnectionQuestion* m_question;
    // The listening socket whose request is being taken.
    Socket* m_listener = this;
    // The connection the slot held when the request came: it goes back to the slot unless a
    // newer one is taken.
    int m_held = -1;
    bool m_taken = false;
    bool m_accepting = false;
};
