#pragma once
// The listening socket with its single client slot, and the start and stop sequences that the
// main window runs from its Start and Stop buttons.

#include <cstdint>
#include <string>

#include "net/ClientSocket.h"
#include "net/ReceivedView.h"
#include "platform/sockets/Socket.h"

// The port the window opens with and tarnwick-listen listens on unless told otherwise.
inline constexpr std::uint16_t kDefaultPort = 6802;

// The window's queue of connection requests not yet taken, as its design has it.
inline constexpr int kWindowBacklog = 5;

// How a start sequence ended; the window shows a message for each failure, and errno says why.
enum class StartOutcome { Listening, SocketsFailed, CreateFailed, ListenFailed };

class CServerSocket : public Socket {
public:
    using StartOutcome = ::StartOutcome;

    // The client slot: each accepted connection takes it from the one before.
    CClientSocket m_clientSocket;

    // A connection request: has the slot's connection show what it had received when the front
    // end asks for that (ReceivedView::ShowsWhatCameBeforeARequest), empties the slot (the
    // connection there stays open), has the front end announce the request and, once it has,
    // accepts it into the slot.
    void OnAccept(int nErrorCode) override;

    // Starts the socket layer, points the slot at `view`, creates the listening socket on
    // `address` (dotted IPv4 as the window gives it, or IPv6 text: see Socket::Create) and the
    // low 16 bits of `port`, and listens with a queue of `backlog` requests. A socket still held
    // from an earlier start that did not reach listening is closed first, and the socket of a start
    // whose listen fails is closed again.
    StartOutcome StartServer(ReceivedView* view, std::uint32_t port, const std::string& address,
                             int backlog = kWindowBacklog);
    // Shuts the slot's connection down both ways (it stays in the slot) and closes the
    // listening socket.
    void StopServer();

    // The slot closes what it holds, then the listening socket is closed.
    ~CServerSocket() override;
};
