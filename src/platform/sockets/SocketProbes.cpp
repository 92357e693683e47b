/*
 * Each test makes one system call and translates its outcome, so callers need not read errno
 * themselves.
 */
#include "platform/sockets/SocketProbes.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cerrno>

Readiness PollSocket(int fd) {
    Readiness state;
    // poll skips a negative descriptor and reports no events for it, which would look like an idle
    // socket.
    if (fd < 0) {
        state.invalid = true;
        return state;
    }
    pollfd entry{fd, POLLIN | POLLPRI, 0};
    if (::poll(&entry, 1, 0) < 0) {
        state.error = errno;
        return state;
    }
    // POLLHUP, POLLERR and POLLNVAL are reported without being asked for, and several flags can be
    // set at once.
    state.readable = entry.revents & POLLIN;
    state.urgent = entry.revents & POLLPRI;
    state.hungUp = entry.revents & POLLHUP;
    state.failed = entry.revents & POLLERR;
    state.invalid = entry.revents & POLLNVAL;
    return state;
}

int QueuedSocketBytes(int fd) {
    int queued = 0;
    if (fd < 0 || ::ioctl(fd, FIONREAD, &queued) != 0) return 0;
    return queued;
}

Peeked PeekSocketByte(int fd) {
    if (fd < 0) return {Peeked::Error, EBADF};
    char byte;
    const ssize_t peeked = ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (peeked > 0) return {Peeked::Byte, 0};
    if (peeked == 0) return {Peeked::End, 0};
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return {Peeked::Nothing, 0};
    return {Peeked::Error, errno};
}
