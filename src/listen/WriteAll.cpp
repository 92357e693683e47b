/*
 * Writes a list of buffers until all bytes are out, a write fails or an ending signal interrupts
 * it. Progress is kept in the caller's own iovec entries, and a full non-blocking descriptor is
 * waited for with poll instead of being retried in a loop.
 */
#include "listen/WriteAll.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "listen/EndSignals.h"

namespace {

// Waits until `fd` takes more; false when an ending signal came meanwhile.
bool WaitWritable(int fd) {
    pollfd entry{fd, POLLOUT, 0};
    while (::poll(&entry, 1, -1) < 0) {
        if (errno != EINTR || CEndSignals::Arrived() != 0) return false;
    }
    return true;
}

}  // namespace

int WriteAll(int fd, iovec* parts, int count) {
    while (count > 0) {
        const ssize_t written = ::writev(fd, parts, count);
        if (written < 0) {
            if (errno == EINTR && CEndSignals::Arrived() == 0) continue;
            if (errno == EINTR) return EINTR;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                if (!WaitWritable(fd)) return EINTR;
                continue;
            }
            return errno;
        }
        auto left = static_cast<std::size_t>(written);
        // If 12 bytes of parts of 10 and 5 are written, the first is passed over and the second
        // continues at its byte 2 with 3 left.
        while (count > 0 && left >= parts->iov_len) {
            left -= parts->iov_len;
            ++parts;
            --count;
        }
        if (count > 0) {
            parts->iov_base = static_cast<char*>(parts->iov_base) + left;
            parts->iov_len -= left;
        }
    }
    return 0;
}

int WriteAll(int fd, std::string_view bytes) {
    iovec part{const_cast<char*>(bytes.data()), bytes.size()};
    return WriteAll(fd, &part, 1);
}
