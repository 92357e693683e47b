#include "net/ClientSocket.h"

namespace {

constexpr int kReadSize = 100000;

}  // namespace

void CClientSocket::OnReceive(int nErrorCode) {
    // One byte more than a read takes, for the terminator behind the bytes read.
    unsigned char buffer[kReadSize + 1];
    const int received = Receive(buffer, kReadSize, 0);
    // A read that brings no bytes (the end of the stream, or a failure such as a read on the
    // empty slot while a connection request is being announced) shows nothing: the window
    // keeps what it shows.
    if (received >= 1 && received <= kReadSize) {
        buffer[received] = 0;
        m_pDlg->ShowReceived(buffer, received);
    }
    CSocket::OnReceive(nErrorCode);
}

void CClientSocket::OnClose(int nErrorCode) {
    if (m_pDlg) m_pDlg->ConnectionEnded();
    CSocket::OnClose(nErrorCode);
}

CClientSocket::~CClientSocket() = default;
