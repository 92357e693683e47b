/*
 * Asks the system directly about ports and descriptors, keeping no record of its own. Failures
 * come back as 0 for a port and -1 for the descriptor count.
 */
#include "support/ProcessProbes.h"

#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/sockets/SocketDispatch.h"

std::uint16_t ReservedLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int reuse = 1;
    sockaddr_in local{};
    // The port field stays zero, so bind picks a free port and getsockname then tells which one it
    // was.
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof local;
    // The order matters: SO_REUSEADDR has to be set before bind to count for it.
    if (fd < 0 || ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse) != 0 ||
        ::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        if (fd >= 0) ::close(fd);
        return 0;
    }
    // Left open on purpose: the port stays this process's until it ends.
    return ntohs(local.sin_port);
}

int OpenDescriptorCount() {
    DIR* directory = ::opendir("/proc/self/fd");
    if (!directory) return -1;
    int count = 0;
    while (const dirent* entry = ::readdir(directory)) {
        // Skips the entries "." and ".."; the others are named by descriptor number.
        if (entry->d_name[0] != '.') ++count;
    }
    ::closedir(directory);
    // The directory's own descriptor was open while counting.
    return count - 1;
}

std::uint16_t LocalPortOf(int s) {
    sockaddr_in local{};
    socklen_t length = sizeof local;
    if (s < 0 || ::getsockname(s, reinterpret_cast<sockaddr*>(&local), &length) != 0) return 0;
    return ntohs(local.sin_port);
}

std::uint16_t PeerPortOf(int s) {
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    if (s < 0 || ::getpeername(s, reinterpret_cast<sockaddr*>(&peer), &length) != 0) return 0;
    return ntohs(peer.sin_port);
}
