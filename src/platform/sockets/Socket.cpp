#include "platform/sockets/Socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "platform/sockets/SocketDispatch.h"

namespace {

bool FailWith(int error) {
    errno = error;
    return false;
}

// The address in network byte order, or false. The broadcast address is refused with the rest:
// it names no interface a server could listen on.
bool ReadAddress(const std::string& text, in_addr& address) {
    if (text.empty()) {
        address.s_addr = htonl(INADDR_ANY);
        return true;
    }
    return ::inet_pton(AF_INET, text.c_str(), &address) == 1 &&
           address.s_addr != htonl(INADDR_BROADCAST);
}

bool Bind(int fd, const std::string& address, std::uint32_t port) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(static_cast<std::uint16_t>(port & 0xFFFFu));
    if (!ReadAddress(address, local.sin_addr)) return FailWith(EINVAL);
    const int reuse = 1;
    return ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse) == 0 &&
           ::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0;
}

// A connection that the peer reset before it was accepted is refused instead of handed out
// dead.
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

Socket::~Socket() {
    Socket::Close();
    SocketDispatch::ForThisThread().ObjectGone(*this);
}

bool Socket::Create(std::uint32_t port, const std::string& address, long events) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    m_fd = fd;
    SocketDispatch::ForThisThread().Select(fd, *this, events);
    if (Bind(fd, address, port)) return true;
    const int error = errno;
    Close();
    return FailWith(error);
}

bool Socket::SelectEvents(long events) {
    if (m_fd < 0) return FailWith(EBADF);
    SocketDispatch::ForThisThread().Select(m_fd, *this, events);
    return true;
}

bool Socket::Listen(int backlog) {
    if (::listen(m_fd, backlog) != 0) return false;
    SocketDispatch::ForThisThread().Listening(m_fd);
    return true;
}

bool Socket::Accept(Socket& connected, sockaddr_in* peer) {
    if (m_fd < 0) return FailWith(EBADF);
    NotificationRules& rules = SocketDispatch::ForThisThread();
    rules.TakingInto(connected);
    socklen_t length = sizeof(sockaddr_in);
    const int fd = ::accept4(m_fd, reinterpret_cast<sockaddr*>(peer), peer ? &length : nullptr,
                             SOCK_NONBLOCK | SOCK_CLOEXEC);
    const int acceptError = fd < 0 ? errno : 0;
    if (LeavesTheRequestWaiting(acceptError)) {
        rules.AcceptStarved(m_fd);
    } else {
        rules.AcceptCalled(m_fd);
    }
    if (fd < 0) return FailWith(acceptError);
    if (const int pending = PendingError(fd); pending != 0) {
        ::close(fd);
        return FailWith(pending);
    }
    connected.m_fd = fd;
    rules.ConnectionAccepted(m_fd, fd, connected);
    return true;
}

ssize_t Socket::Receive(void* buffer, std::size_t length, int flags) {
    if (m_fd < 0) {
        errno = EBADF;
        return -1;
    }
    NotificationRules& rules = SocketDispatch::ForThisThread();
    if (rules.IsReceiveShut(m_fd)) {
        errno = ESHUTDOWN;
        return -1;
    }
    const ssize_t received = ::recv(m_fd, buffer, length, flags);
    const int error = errno;
    rules.ReceiveCalled(m_fd, (flags & MSG_OOB) != 0);
    errno = error;
    return received;
}

bool Socket::ShutDown(int how) {
    if (::shutdown(m_fd, how) != 0) return false;
    if (how != SHUT_WR) SocketDispatch::ForThisThread().ReceiveShut(m_fd);
    return true;
}

void Socket::Close() {
    if (m_fd < 0) return;
    const int fd = m_fd;
    m_fd = -1;
    SocketDispatch::ForThisThread().Closing(fd);
    ::close(fd);
}

void Socket::Release(int fd) {
    if (fd == m_fd) {
        Close();
        return;
    }
    SocketDispatch::ForThisThread().Closing(fd);
    ::close(fd);
}

void Socket::Notify(long event, int error) {
    switch (event) {
        case kReadEvent:
            OnReceive(error);
            break;
        case kWriteEvent:
            OnSend(error);
            break;
        case kOutOfBandEvent:
            OnOutOfBandData(error);
            break;
        case kAcceptEvent:
            OnAccept(error);
            break;
        case kCloseEvent:
            OnClose(error);
            break;
        default:
            break;
    }
}

void Socket::OnReceive(int) {}
void Socket::OnSend(int) {}
void Socket::OnOutOfBandData(int) {}
void Socket::OnAccept(int) {}
void Socket::OnClose(int) {}
