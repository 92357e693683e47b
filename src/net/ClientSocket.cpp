#include "net/ClientSocket.h"

#include <algorithm>

#include "platform/sockets/SocketProbes.h"

ssize_t CClientSocket::ShowRead(std::size_t most) {
    // One byte more than a read takes, for the terminator behind the bytes read.
    unsigned char buffer[kReadSize + 1];
    const ssize_t received = Receive(buffer, std::min(most, kReadSize));
    // A read that brings no bytes (the end of the stream, or a failure such as a read on the
    // empty slot while a connection request is being announced) shows nothing: the window
    // keeps what it shows.
    if (received >= 1) {
        buffer[received] = 0;
        m_pDlg->ShowReceived(buffer, static_cast<int>(received));
    }
    return received;
}

void CClientSocket::OnReceive(int nErrorCode) {
    ShowRead(kReadSize);
    Socket::OnReceive(nErrorCode);
}

std::size_t CClientSocket::ShowWaitingReads() {
    // Bytes that come while these are read came after the request: they are not the slot's.
    std::size_t waiting = static_cast<std::size_t>(std::max(0, QueuedSocketBytes(Descriptor())));
    std::size_t shown = 0;
    while (waiting > 0) {
        const ssize_t received = ShowRead(waiting);
        if (received < 1) break;
        shown += static_cast<std::size_t>(received);
        waiting -= std::min(waiting, static_cast<std::size_t>(received));
    }
    return shown;
}

void CClientSocket::OnClose(int nErrorCode) {
    if (m_pDlg) m_pDlg->ConnectionEnded();
    Socket::OnClose(nErrorCode);
}

CClientSocket::~CClientSocket() = default;
