#pragma once
// The terminal program's view of the client slot: writes each read of the connection in the slot,
// its end, and its leaving the slot for a newer connection, with that connection's peer.

#include <string>

#include "listen/Ending.h"
#include "listen/EventOutput.h"
#include "net/ReceivedView.h"
#include "platform/sockets/WinSock.h"

class CSlotReport final : public CReceivedView {
public:
    CSlotReport(EventOutput& output, CEnding& ending);

    // The slot holds a connection from `peer` now.
    void Holds(std::string peer);
    // `connection`, which the slot held until now, has left it for a newer one: says so, with
    // the bytes it had received that no read took, counted without reading them.
    void Displaced(SOCKET connection);

    // Writes the read and counts it towards the end.
    void ShowReceived(const unsigned char* bytes, int count) override;
    // Writes the end of the connection in the slot.
    void ConnectionEnded() override;

private:
    EventOutput& m_output;
    CEnding& m_ending;
    std::string m_strPeer;
};
