#pragma once
// The window's listening socket, run from a terminal: the same start sequence, client slot and
// announcement, with each connection reported, and taken only when the person agrees (or at
// once, with --accept=all).
//
// The question names the client, whose address is known only once its connection has been
// accepted; so the connection is accepted into the slot first and the question asked then,
// before any event runs. A refused connection is closed there unread, and the slot is given back
// the connection it held before the request: refusing a newcomer does not cost the client being
// tested its place.

#include <string>

#include "listen/ConnectionQuestion.h"
#include "listen/Ending.h"
#include "listen/EventOutput.h"
#include "listen/SlotReport.h"
#include "net/ServerSocket.h"

class CListenSocket final : public CServerSocket {
public:
    // `question` is nullptr to take every connection without asking.
    CListenSocket(EventOutput& output, CEnding& ending, CSlotReport& report,
                  CConnectionQuestion* question);

    void OnAccept(int nErrorCode) override;
    BOOL Accept(CAsyncSocket& connected, sockaddr* address = nullptr,
                socklen_t* length = nullptr) override;

private:
    EventOutput& m_output;
    CEnding& m_ending;
    CSlotReport& m_report;
    CConnectionQuestion* m_pQuestion;
    // The connection the slot held when the request came: it goes back to the slot unless a
    // newer one is taken.
    SOCKET m_hHeld = INVALID_SOCKET;
    bool m_bTaken = false;
};
