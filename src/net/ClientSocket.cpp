#include "net/ClientSocket.h"

void CClientSocket::OnReceive(int nErrorCode) {
    // One byte more than a read takes, for the terminator behind the bytes read.
    unsigned char buffer[kReadSize + 1];
    const ssize_t received = Receive(buffer, kReadSize);
    // A read that brings no bytes (the end of the stream, or a failure such as a read on the
    // empty slot while a connection request is being announced) shows nothing: the window
    // keeps what it shows.
    if (received >= 1) {
        buffer[received] = 0;
        m_pDlg->ShowReceived(buffer, static_cast<int>(received));
    }
    Socket::OnReceive(nErrorCode);
}

void CClientSocket::OnClose(int nErrorCode) {
    if (m_pDlg) m_pDlg->ConnectionEnded();
    Socket::OnClose(nErrorCode);
}

CClientSocket::~CClientSocket() = default;
