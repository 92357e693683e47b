#include "platform/sockets/AsyncSocket.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "platform/sockets/SocketDispatch.h"
#include "platform/sockets/WinSockHost.h"

namespace {

int Descriptor(SOCKET s) {
    return static_cast<int>(s);
}

BOOL FailWith(int error) {
    WSASetLastError(error);
    return FALSE;
}

// The address text as inet_addr reads it after conversion to a narrow code page: up to its
// first NUL, with every code unit outside ASCII unreadable. Network byte order; empty text is
// every interface.
std::uint32_t ReadAddress(const CString& text) {
    if (text.IsEmpty()) return htonl(INADDR_ANY);
    std::string narrow;
    for (const char16_t unit : text.View()) {
        if (unit == u'\0') break;
        narrow.push_back(unit < 0x80 ? static_cast<char>(unit) : '?');
    }
    return winsock::inet_addr(narrow.c_str());
}

// Binds `fd` like the socket library does: past connections in TIME_WAIT, never sharing the
// port with a live socket. Returns 0 or the socket error.
int Bind(int fd, const CString& address, UINT port) {
    const std::uint32_t host = ReadAddress(address);
    if (host == winsock::kAddressNone) return WSAEINVAL;
    const int reuse = 1;
    if (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse) != 0) {
        return WSAErrorFromErrno(errno);
    }
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(static_cast<std::uint16_t>(port & 0xFFFFu));
    local.sin_addr.s_addr = host;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        return WSAErrorFromErrno(errno);
    }
    return 0;
}

// A connection that the peer reset before it was accepted is refused, as the socket library
// does, instead of handing out a dead connection.
int PendingError(int fd) {
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return errno;
    return error;
}

// Whether accept failed for want of a resource of this process or of the system. The request
// then stays at the head of the queue, and accept would fail again as long as the want lasts.
bool LeavesTheRequestWaiting(int acceptError) {
    return acceptError == EMFILE || acceptError == ENFILE || acceptError == ENOBUFS ||
           acceptError == ENOMEM;
}

}  // namespace

CAsyncSocket::~CAsyncSocket() {
    CAsyncSocket::Close();
    SocketDispatch::ForThisThread().ObjectGone(*this);
}

BOOL CAsyncSocket::Create(UINT nSocketPort, int nSocketType, long lEvent, const CString& address) {
    const int fd = ::socket(AF_INET, nSocketType | SOCK_CLOEXEC, 0);
    if (fd < 0) return FailWith(WSAErrorFromErrno(errno));
    m_hSocket = static_cast<SOCKET>(fd);
    if (!AsyncSelect(lEvent)) return FALSE;
    const int error = Bind(fd, address, nSocketPort);
    if (error == 0) return TRUE;
    Close();
    return FailWith(error);
}

BOOL CAsyncSocket::AsyncSelect(long lEvent) {
    if (!IsDescriptor(m_hSocket)) return FailWith(WSAENOTSOCK);
    const int fd = Descriptor(m_hSocket);
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
        return FailWith(WSAErrorFromErrno(errno));
    }
    SocketDispatch::ForThisThread().Select(m_hSocket, *this, lEvent);
    return TRUE;
}

BOOL CAsyncSocket::Accept(CAsyncSocket& connected, sockaddr* address, socklen_t* length) {
    if (!IsDescriptor(m_hSocket)) return FailWith(WSAENOTSOCK);
    NotificationRules& rules = SocketDispatch::ForThisThread();
    rules.TakingInto(connected);
    const int fd = ::accept4(Descriptor(m_hSocket), address, length, SOCK_NONBLOCK | SOCK_CLOEXEC);
    const int acceptError = fd < 0 ? errno : 0;
    if (LeavesTheRequestWaiting(acceptError)) {
        rules.AcceptStarved(m_hSocket);
    } else {
        rules.AcceptCalled(m_hSocket);
    }
    if (fd < 0) return FailWith(WSAErrorFromErrno(acceptError));
    if (const int pending = PendingError(fd); pending != 0) {
        ::close(fd);
        return FailWith(WSAErrorFromErrno(pending));
    }
    connected.m_hSocket = static_cast<SOCKET>(fd);
    rules.ConnectionAccepted(m_hSocket, connected.m_hSocket, connected);
    return TRUE;
}

int CAsyncSocket::Receive(void* buffer, int length, int flags) {
    if (!IsDescriptor(m_hSocket)) {
        WSASetLastError(WSAENOTSOCK);
        return SOCKET_ERROR;
    }
    NotificationRules& rules = SocketDispatch::ForThisThread();
    if (rules.IsReceiveShut(m_hSocket)) {
        WSASetLastError(WSAESHUTDOWN);
        return SOCKET_ERROR;
    }
    if (length < 0) {
        WSASetLastError(WSAEFAULT);
        return SOCKET_ERROR;
    }
    const ssize_t received =
        ::recv(Descriptor(m_hSocket), buffer, static_cast<std::size_t>(length), flags);
    const int error = received < 0 ? errno : 0;
    rules.ReceiveCalled(m_hSocket, (flags & MSG_OOB) != 0);
    if (received < 0) {
        WSASetLastError(WSAErrorFromErrno(error));
        return SOCKET_ERROR;
    }
    return static_cast<int>(received);
}

void CAsyncSocket::Close() {
    if (m_hSocket == INVALID_SOCKET) return;
    const SOCKET handle = m_hSocket;
    m_hSocket = INVALID_SOCKET;
    SocketDispatch::ForThisThread().Closing(handle);
    if (IsDescriptor(handle)) ::close(Descriptor(handle));
}

SOCKET CAsyncSocket::HeldHandle() const {
    return m_hSocket;
}

void CAsyncSocket::Release(SOCKET handle) {
    if (handle == m_hSocket) {
        Close();
        return;
    }
    SocketDispatch::ForThisThread().Closing(handle);
    if (IsDescriptor(handle)) ::close(Descriptor(handle));
}

void CAsyncSocket::Notify(long event, int error) {
    switch (event) {
        case FD_READ:
            OnReceive(error);
            break;
        case FD_WRITE:
            OnSend(error);
            break;
        case FD_OOB:
            OnOutOfBandData(error);
            break;
        case FD_ACCEPT:
            OnAccept(error);
            break;
        case FD_CLOSE:
            OnClose(error);
            break;
        default:
            break;
    }
}

void CAsyncSocket::OnReceive(int) {}
void CAsyncSocket::OnSend(int) {}
void CAsyncSocket::OnOutOfBandData(int) {}
void CAsyncSocket::OnAccept(int) {}
void CAsyncSocket::OnClose(int) {}
