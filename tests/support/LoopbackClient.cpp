/*
 * Wraps one loopback TCP socket that connects while blocking and then turns non-blocking, so that
 * client and server can share a thread. Sending and waiting run the thread's events whenever the
 * socket cannot go on, which gives the server its turn. The descriptor is owned here and is -1
 * when there is no socket.
 */
#include "support/LoopbackClient.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <cerrno>

#include "support/ScriptedUser.h"

LoopbackClient::LoopbackClient(std::uint16_t port, const char* address) {
    sockaddr_storage server{};
    socklen_t length = 0;
    // The text decides the family: it is tried as IPv6 first and then as IPv4, both written into
    // the same zeroed storage.
    if (auto& v6 = reinterpret_cast<sockaddr_in6&>(server);
        ::inet_pton(AF_INET6, address, &v6.sin6_addr) == 1) {
        v6.sin6_family = AF_INET6;
        v6.sin6_port = htons(port);
        length = sizeof v6;
    } else if (auto& v4 = reinterpret_cast<sockaddr_in&>(server);
               ::inet_pton(AF_INET, address, &v4.sin_addr) == 1) {
        v4.sin_family = AF_INET;
        v4.sin_port = htons(port);
        length = sizeof v4;
    } else {
        // Neither family accepts the text, so the object stays without a socket and unconnected.
        return;
    }
    m_fd = ::socket(server.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0) return;
    // Blocking: on loopback the handshake completes (into the backlog) or is refused at once.
    m_connected = ::connect(m_fd, reinterpret_cast<const sockaddr*>(&server), length) == 0;
    if (m_connected) ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) | O_NONBLOCK);
}

LoopbackClient::~LoopbackClient() {
    if (m_fd >= 0) ::close(m_fd);
}

std::uint16_t LoopbackClient::LocalPort() const {
    sockaddr_storage local{};
    socklen_t length = sizeof local;
    if (::getsockname(m_fd, reinterpret_cast<sockaddr*>(&local), &length) != 0) return 0;
    // The port stands in the same place in both families' addresses.
    return ntohs(reinterpret_cast<const sockaddr_in&>(local).sin_port);
}

bool LoopbackClient::Send(const void* bytes, std::size_t count) {
    const auto* next = static_cast<const unsigned char*>(bytes);
    // One deadline for the whole call; partial progress does not extend it.
    QDeadlineTimer deadline(20000);
    while (count > 0) {
        // Without MSG_NOSIGNAL, sending on a connection the peer has closed would raise SIGPIPE
        // and end the test program.
        const ssize_t sent = ::send(m_fd, next, count, MSG_NOSIGNAL);
        if (sent > 0) {
            next += sent;
            count -= static_cast<std::size_t>(sent);
            continue;
        }
        if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return false;
        if (deadline.hasExpired()) return false;
        RunEventsFor(2);
    }
    return true;
}

bool LoopbackClient::SendUrgent(unsigned char byte) {
    return ::send(m_fd, &byte, 1, MSG_OOB | MSG_NOSIGNAL) == 1;
}

void LoopbackClient::ShutdownSending() {
    ::shutdown(m_fd, SHUT_WR);
}

void LoopbackClient::Reset() {
    // Lingering switched on with a time of zero makes close drop unsent data and send a reset.
    const linger abortive{1, 0};
    ::setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
    ::close(m_fd);
    // Keeps the destructor from closing the number again, which may belong to another descriptor
    // by then.
    m_fd = -1;
}

LoopbackClient::Peer LoopbackClient::PeerState() const {
    char byte;
    // Peeking leaves the byte in the queue, so looking does not change what a later read gets.
    const ssize_t peeked = ::recv(m_fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (peeked == 0) return Peer::EndOfStream;
    if (peeked < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Peer::Open;
    if (peeked < 0) return Peer::Failed;
    // Unread data counts as Open, even when the end of the stream is already waiting behind it.
    return Peer::Open;
}

LoopbackClient::Peer LoopbackClient::WaitForPeerChange(int timeoutMs) const {
    RunEventsUntil([this] { return PeerState() != Peer::Open; }, timeoutMs);
    return PeerState();
}

bool HasIPv6Loopback() {
    const int fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in6 local{};
    local.sin6_family = AF_INET6;
    local.sin6_addr = in6addr_loopback;
    // Port 0 lets the system choose, so the answer depends on the address and not on a port being
    // free.
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0;
    ::close(fd);
    return bound;
}
