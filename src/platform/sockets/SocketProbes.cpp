#include "platform/sockets/SocketProbes.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cerrno>

Readiness PollSocket(SOCKET handle) {
    Readiness state;
    if (!IsDescriptor(handle)) {
        state.invalid = true;
        return state;
    }
    pollfd entry{static_cast<int>(handle), POLLIN | POLLPRI, 0};
    if (::poll(&entry, 1, 0) < 0) {
        state.error = WSAErrorFromErrno(errno);
        return state;
    }
    state.readable = entry.revents & POLLIN;
    state.urgent = entry.revents & POLLPRI;
    state.hungUp = entry.revents & POLLHUP;
    state.failed = entry.revents & POLLERR;
    state.invalid = entry.revents & POLLNVAL;
    return state;
}

int QueuedSocketBytes(SOCKET handle) {
    int queued = 0;
    if (!IsDescriptor(handle) || ::ioctl(static_cast<int>(handle), FIONREAD, &queued) != 0)
        return 0;
    return queued;
}

Peeked PeekSocketByte(SOCKET handle) {
    if (!IsDescriptor(handle)) return {Peeked::kError, WSAENOTSOCK};
    char byte;
    const ssize_t peeked = ::recv(static_cast<int>(handle), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (peeked > 0) return {Peeked::kByte, 0};
    if (peeked == 0) return {Peeked::kEnd, 0};
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return {Peeked::kNothing, 0};
    return {Peeked::kError, WSAErrorFromErrno(errno)};
}
