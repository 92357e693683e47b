#include "listen/SocketErrorText.h"

#include <cerrno>
#include <cstring>

#include "platform/sockets/WinSock.h"

namespace {

// What making, binding and listening on a socket can fail with, the likeliest first: the first
// whose Windows number matches is taken, so EACCES is named rather than EPERM, which shares it.
constexpr int kListenErrors[] = {EADDRINUSE, EADDRNOTAVAIL, EACCES,          EINVAL,   EMFILE,
                                 ENOBUFS,    EAFNOSUPPORT,  EPROTONOSUPPORT, ENETDOWN, EOPNOTSUPP};

}  // namespace

std::string SocketErrorText(int socketError) {
    for (const int posixError : kListenErrors)
        if (WSAErrorFromErrno(posixError) == socketError) return std::strerror(posixError);
    return "socket error " + std::to_string(socketError);
}
