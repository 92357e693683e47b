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

// The local address to bind, from dotted IPv4 text or IPv6 text (empty: every IPv4 interface),
// or false. The broadcast address is refused with the rest: it names no interface a server could
// listen on. Only the numeric forms are read: a name would need a lookup, and the C library's
// shorter and octal IPv4 forms are most likely typing errors.
bool ReadAddress(const std::string& text, std::uint32_t port, sockaddr_storage& local,
                 socklen_t& length) {
    const auto networkPort = htons(static_cast<std::uint16_t>(port & 0xFFFFu));
    if (auto& v6 = reinterpret_cast<sockaddr_in6&>(local);
        ::inet_pton(AF_INET6, text.c_str(), &v6.sin6_addr) == 1) {
        v6.sin6_family = AF_INET6;
        v6.sin6_port = networkPort;
        length = sizeof v6;
        return true;
    }
    auto& v4 = reinterpret_cast<sockaddr_in&>(local);
    v4.sin_family = AF_INET;
    v4.sin_port = networkPort;
    length = sizeof v4;
    if (text.empty()) {
        v4.sin_addr.s_addr = htonl(INADDR_ANY);
        return true;
    }
    return ::inet_pton(AF_INET, text.c_str(), &v4.sin_addr) == 1 &&
           v4.sin_addr.s_addr != htonl(INADDR_BROADCAST);
}

// An IPv6 socket takes IPv6 alone, so that :: and 0.0.0.0 are each what they say and an IPv4
// socket can share the port.
bool Bind(int fd, const sockaddr_storage& local, socklen_t length) {
    const int on = 1;
    if (local.ss_family == AF_INET6 &&
        ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on) != 0)
        return false;
    return ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0 &&
           ::bind(fd, reinterpret_cast<const sockaddr*>(&local), length) == 0;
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
    sockaddr_storage local{};
    socklen_t length = 0;
    if (!ReadAddress(address, port, local, length)) return FailWith(EINVAL);
    const int fd = ::socket(local.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    m_fd = fd;
    SocketDispatch::ForThisThread().Select(fd, *this, events);
    if (Bind(fd, local, length)) return true;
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

bool Socket::Accept(Socket& connected, sockaddr_storage* peer) {
    if (m_fd < 0) return FailWith(EBADF);
    NotificationRules& rules = SocketDispatch::ForThisThread();
    rules.TakingInto(connected);
    socklen_t length = sizeof(sockaddr_storage);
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
