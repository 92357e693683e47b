#pragma once
// The listening socket with its single client slot, and the start and stop sequences that the
// main window runs from its Start and Stop buttons.

#include "net/ClientSocket.h"
#include "net/ReceivedView.h"
#include "platform/base/CString.h"
#include "platform/base/WinTypes.h"
#include "platform/sockets/Socket.h"

// How a start sequence ended; the window shows a message for each failure.
enum class StartOutcome { Listening, SocketsFailed, CreateFailed, ListenFailed };

class CServerSocket : public CSocket {
public:
    using StartOutcome = ::StartOutcome;

    // The client slot: each accepted connection takes it from the one before.
    CClientSocket m_clientSocket;

    // A connection request: empties the slot (the connection there stays open), announces the
    // request and, once the user has dismissed the box, accepts it into the slot.
    void OnAccept(int nErrorCode) override;

    // Starts the socket layer, points the slot at `view`, creates the listening socket on
    // `addressText` and the low 16 bits of `port`, and listens with a backlog of 5. A socket
    // still held from an earlier start that did not reach listening is closed first, and the
    // socket of a start whose listen fails is closed again.
    StartOutcome StartServer(CReceivedView* view, DWORD port, const CString& addressText);
    // Shuts the slot's connection down both ways (it stays in the slot) and closes the
    // listening socket.
    void StopServer();

    // The slot closes what it holds, then the listening socket is closed.
    ~CServerSocket() override;
};
