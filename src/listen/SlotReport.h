#pragma once
// The terminal program's view of the client slot: writes each read of the connection in the slot,
// and its end, with that connection's peer.

#include <string>

#include "listen/ConnectionEndWatch.h"
#include "listen/Ending.h"
#include "listen/EventLoop.h"
#include "listen/EventOutput.h"
#include "net/ReceivedView.h"
#include "platform/sockets/WinSock.h"

class CSlotReport final : public CReceivedView {
public:
    CSlotReport(CEventLoop& loop, CEventOutput& output, CEnding& ending);

    // The slot holds `connection` from `peer` now (INVALID_SOCKET: nothing).
    void Holds(SOCKET connection, std::string peer);

    // Writes the read and counts it towards the end.
    void ShowReceived(const unsigned char* bytes, int count) override;

private:
    void Ended();

    CEventOutput& m_output;
    CEnding& m_ending;
    CConnectionEndWatch m_endWatch;
    std::string m_strPeer;
};
