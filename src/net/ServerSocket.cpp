#include "net/ServerSocket.h"

#include <sys/socket.h>

#include <cerrno>

void CServerSocket::OnAccept(int nErrorCode) {
    // What the connection in the slot had received came before the request, and is shown first
    // where the front end keeps that order; a message queue would have handled its read first.
    if (m_clientSocket.m_pDlg && m_clientSocket.m_pDlg->ShowsWhatCameBeforeARequest())
        m_clientSocket.ShowWaitingReads();
    // The connection in the slot leaves it open: it is neither shut down nor closed, and its
    // notifications, which still come to the slot, read from whatever the slot holds then.
    m_clientSocket.Disown();
    if (m_clientSocket.m_pDlg) m_clientSocket.m_pDlg->AnnounceConnectionRequest();
    // On failure (the request was withdrawn meanwhile) the slot stays empty until the next one.
    Accept(m_clientSocket);
    Socket::OnAccept(nErrorCode);
}

StartOutcome CServerSocket::StartServer(ReceivedView* view, std::uint32_t port,
                                        const std::string& address, int backlog) {
    if (!StartSockets()) return StartOutcome::SocketsFailed;
    m_clientSocket.m_pDlg = view;
    // A socket left from a start that never listened would otherwise stay bound to its port.
    Close();
    if (!Create(port, address)) return StartOutcome::CreateFailed;
    if (!Listen(backlog)) {
        const int error = errno;
        Close();
        errno = error;
        return StartOutcome::ListenFailed;
    }
    return StartOutcome::Listening;
}

void CServerSocket::StopServer() {
    m_clientSocket.ShutDown(SHUT_RDWR);
    Close();
}

CServerSocket::~CServerSocket() = default;
