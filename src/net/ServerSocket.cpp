#include "net/ServerSocket.h"

#include "net/Resource.h"
#include "platform/base/MessageBox.h"

namespace {

constexpr int kBacklog = 5;

}  // namespace

void CServerSocket::OnAccept(int nErrorCode) {
    // The connection in the slot leaves it open: it is neither shut down nor closed, and its
    // notifications, which still come to the slot, read from whatever the slot holds then.
    m_clientSocket.m_hSocket = INVALID_SOCKET;
    AfxMessageBox(IDS_CLIENT_REQUEST_CONNECTION, MB_OK);
    // On failure (the request was withdrawn meanwhile) the slot stays empty until the next one.
    Accept(m_clientSocket);
    CSocket::OnAccept(nErrorCode);
}

StartOutcome CServerSocket::StartServer(CReceivedView* view, DWORD port,
                                        const CString& addressText) {
    if (!AfxSocketInit()) return StartOutcome::SocketsFailed;
    m_clientSocket.m_pDlg = view;
    // A socket left from a start that never listened would otherwise stay bound to its port.
    Close();
    if (!Create(port, SOCK_STREAM, addressText)) return StartOutcome::CreateFailed;
    if (listen(m_hSocket, kBacklog) == SOCKET_ERROR) {
        const int error = WSAGetLastError();
        Close();
        WSASetLastError(error);
        return StartOutcome::ListenFailed;
    }
    return StartOutcome::Listening;
}

void CServerSocket::StopServer() {
    shutdown(m_clientSocket.m_hSocket, SD_BOTH);
    Close();
}

CServerSocket::~CServerSocket() = default;
