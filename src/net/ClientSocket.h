#pragma once
// The client slot: holds the one accepted connection and shows each read from it.

#include <cstddef>

#include "net/ReceivedView.h"
#include "platform/sockets/Socket.h"

class CClientSocket : public Socket {
public:
    // The most a read takes.
    static constexpr std::size_t kReadSize = 100000;

    // The window that shows each read; not owned. Set by the start sequence before any
    // connection can reach the slot.
    ReceivedView* m_pDlg = nullptr;

    // Reads once, at most 100000 bytes, and shows them when there were any.
    void OnReceive(int nErrorCode) override;
    // Reads what the connection held now had received when this is called, and no byte that
    // comes later, in reads of at most 100000 bytes, each shown as OnReceive shows one. Stops
    // at a read that fails. Returns how many bytes it showed; the connection stays in the slot.
    std::size_t ShowWaitingReads();
    // The client has ended the connection the slot holds, and everything it sent has been read:
    // the view hears of it, then the socket layer closes the connection.
    void OnClose(int nErrorCode) override;
    // Closes the connection the slot holds now.
    ~CClientSocket() override;

private:
    // Reads once, at most `most` bytes, and shows them when there were any; returns what the
    // read returned.
    ssize_t ShowRead(std::size_t most);
};
