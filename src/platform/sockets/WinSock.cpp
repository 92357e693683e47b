/*
 * Runs listen and shutdown on the descriptor and, only once the system call has succeeded, tells
 * the calling thread's notification rules. A failure's errno value is translated through a table
 * and kept per thread for WSAGetLastError; a success leaves the previous error in place.
 */
#include "platform/sockets/WinSock.h"

#include <sys/socket.h>

#include <cerrno>

#include "platform/sockets/SocketDispatch.h"

namespace {

thread_local int t_lastSocketError = 0;

struct ErrorPair {
    int posix;
    int windows;
};

// The first match wins, and several POSIX errors may share one code, so the table cannot be read
// backwards. EBADF gives WSAENOTSOCK: shutdown on INVALID_SOCKET returns SOCKET_ERROR and leaves
// 10038.
constexpr ErrorPair kErrors[] = {
    {EINTR, WSAEINTR},
    {EBADF, WSAENOTSOCK},
    {EACCES, WSAEACCES},
    {EPERM, WSAEACCES},
    {EFAULT, WSAEFAULT},
    {EINVAL, WSAEINVAL},
    {EMFILE, WSAEMFILE},
    {ENFILE, WSAEMFILE},
    {EAGAIN, WSAEWOULDBLOCK},
    {EWOULDBLOCK, WSAEWOULDBLOCK},
    {EINPROGRESS, WSAEINPROGRESS},
    {EALREADY, WSAEALREADY},
    {ENOTSOCK, WSAENOTSOCK},
    {EDESTADDRREQ, WSAEDESTADDRREQ},
    {EMSGSIZE, WSAEMSGSIZE},
    {EPROTOTYPE, WSAEPROTOTYPE},
    {ENOPROTOOPT, WSAENOPROTOOPT},
    {EPROTONOSUPPORT, WSAEPROTONOSUPPORT},
    {ESOCKTNOSUPPORT, WSAESOCKTNOSUPPORT},
    {EOPNOTSUPP, WSAEOPNOTSUPP},
    {EPFNOSUPPORT, WSAEPFNOSUPPORT},
    {EAFNOSUPPORT, WSAEAFNOSUPPORT},
    {EADDRINUSE, WSAEADDRINUSE},
    {EADDRNOTAVAIL, WSAEADDRNOTAVAIL},
    {ENETDOWN, WSAENETDOWN},
    {ENETUNREACH, WSAENETUNREACH},
    {ENETRESET, WSAENETRESET},
    {ECONNABORTED, WSAECONNABORTED},
    {ECONNRESET, WSAECONNRESET},
    {ENOBUFS, WSAENOBUFS},
    {ENOMEM, WSAENOBUFS},
    {EISCONN, WSAEISCONN},
    {ENOTCONN, WSAENOTCONN},
    {ESHUTDOWN, WSAESHUTDOWN},
    {EPIPE, WSAESHUTDOWN},
    {ETIMEDOUT, WSAETIMEDOUT},
    {ECONNREFUSED, WSAECONNREFUSED},
    {EHOSTDOWN, WSAEHOSTDOWN},
    {EHOSTUNREACH, WSAEHOSTUNREACH},
};

// Remembers the error of the failed POSIX call and reports the failure.
int Failed(int posixError) {
    WSASetLastError(WSAErrorFromErrno(posixError));
    return SOCKET_ERROR;
}

}  // namespace

int WSAGetLastError() {
    return t_lastSocketError;
}

void WSASetLastError(int error) {
    t_lastSocketError = error;
}

int WSAErrorFromErrno(int posixError) {
    for (const ErrorPair& pair : kErrors) {
        if (pair.posix == posixError) return pair.windows;
    }
    // A value that is not in the table, 0 included, ends here, so translate only after a failure.
    return WSAEINVAL;
}

int listen(SOCKET s, int backlog) {
    // Checked before the cast: with a 64-bit SOCKET, 0x100000003 would narrow to 3 and reach
    // another descriptor.
    if (!IsDescriptor(s)) return Failed(EBADF);
    if (::listen(static_cast<int>(s), backlog) != 0) return Failed(errno);
    SocketDispatch::ForThisThread().Listening(s);
    return 0;
}

int shutdown(SOCKET s, int how) {
    static_assert(SD_RECEIVE == SHUT_RD && SD_SEND == SHUT_WR && SD_BOTH == SHUT_RDWR);
    if (!IsDescriptor(s)) return Failed(EBADF);
    if (::shutdown(static_cast<int>(s), how) != 0) return Failed(errno);
    // After SD_SEND alone, data can still arrive, so the rules are not told that receiving ended.
    if (how != SD_SEND) SocketDispatch::ForThisThread().ReceiveShut(s);
    return 0;
}
