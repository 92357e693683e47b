/*
 * Keeps an epoll set of its own that holds at most one connection, and has the event loop watch
 * that set's descriptor, so that a hang-up wakes the loop. The hang-up is only noted at first: the
 * end is reported once a peek finds no byte left, either straight away or from AfterRead, when the
 * last bytes have been taken.
 */
#include "listen/ConnectionEndWatch.h"

#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

CConnectionEndWatch::CConnectionEndWatch(CEventLoop& loop, std::function<void()> ended)
    : m_ended(std::move(ended)), m_nEpollFd(::epoll_create1(EPOLL_CLOEXEC)) {
    if (m_nEpollFd >= 0) m_pWatch = loop.WatchReadable(m_nEpollFd, [this] { HungUp(); });
}

CConnectionEndWatch::~CConnectionEndWatch() {
    // The loop stops watching the descriptor before it is closed.
    m_pWatch.reset();
    if (m_nEpollFd >= 0) ::close(m_nEpollFd);
}

void CConnectionEndWatch::Watch(SOCKET connection) {
    if (m_hWatched != INVALID_SOCKET)
        ::epoll_ctl(m_nEpollFd, EPOLL_CTL_DEL, static_cast<int>(m_hWatched), nullptr);
    m_hWatched = INVALID_SOCKET;
    m_bHungUp = false;
    if (connection == INVALID_SOCKET || m_nEpollFd < 0) return;
    // Hang-ups and errors only, not data: registering reports a hang-up that came before once.
    epoll_event interest{};
    interest.events = EPOLLRDHUP | EPOLLET;
    interest.data.fd = static_cast<int>(connection);
    if (::epoll_ctl(m_nEpollFd, EPOLL_CTL_ADD, interest.data.fd, &interest) == 0)
        m_hWatched = connection;
}

void CConnectionEndWatch::HungUp() {
    epoll_event events[4];
    // Taking the events out makes the set unreadable again; their contents do not matter, since
    // only one connection is registered at a time.
    while (::epoll_wait(m_nEpollFd, events, 4, 0) > 0) {
    }
    if (m_hWatched == INVALID_SOCKET) return;
    m_bHungUp = true;
    Check();
}

void CConnectionEndWatch::AfterRead() {
    if (m_bHungUp) Check();
}

void CConnectionEndWatch::Check() {
    char byte;
    const ssize_t peeked = ::recv(static_cast<int>(m_hWatched), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (peeked > 0) return;  // the bytes before the end are read first
    if (peeked < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
    // Unwatching first keeps the report to one and leaves the callback free to call Watch for
    // another connection.
    Watch(INVALID_SOCKET);
    m_ended();
}
