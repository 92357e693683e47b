/*
 * Reads what arrives on each added connection and keeps only the counts of bytes and records.
 * Reads start in two places, the event loop with one read for each wake and ReadQueued with
 * whatever is queued when it looks, and both go through ReadOnce. A connection that ends is closed
 * but stays in the list, so its counts outlive it.
 */
#include "listen/DisplacedConnections.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "net/ClientSocket.h"
#include "platform/sockets/SocketProbes.h"

namespace {

// A displaced connection is read as the slot reads its connection.
constexpr std::size_t kReadSize = CClientSocket::kReadSize;

}  // namespace

DisplacedConnections::DisplacedConnections(EventLoop& loop, Framing framing,
                                           std::function<void()> read)
    : m_loop(loop), m_framing(framing), m_read(std::move(read)) {}

DisplacedConnections::~DisplacedConnections() {
    for (const auto& connection : m_connections) Close(*connection);
}

void DisplacedConnections::Add(int fd, std::string peer) {
    // Its own descriptor: the layer closes its one once the client has ended the connection,
    // and this one stays valid until it has been read to its end.
    const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (own < 0) return;
    auto connection = std::make_unique<Connection>(
        Connection{own, {std::move(peer)}, RecordFramer(m_framing), {}});
    // The callback may hold this reference because the vector stores pointers and entries are not
    // removed: growth moves the pointers, not the Connection.
    Connection& added = *connection;
    added.watch = m_loop.WatchReadable(own, [this, &added] {
        ReadOnce(added, kReadSize);
        // Called whatever ReadOnce returned, so the end of a connection is announced as well as
        // its data.
        if (m_read) m_read();
    });
    m_connections.push_back(std::move(connection));
}

bool DisplacedConnections::ReadOnce(Connection& connection, std::size_t most) {
    if (connection.fd < 0) return false;
    unsigned char buffer[kReadSize];
    const ssize_t received =
        ::recv(connection.fd, buffer, std::min(most, sizeof buffer), MSG_DONTWAIT);
    if (received > 0) {
        connection.count.bytes += static_cast<std::uint64_t>(received);
        connection.framer.Take(buffer, static_cast<std::size_t>(received),
                               [&connection](const unsigned char*, std::size_t, Arrival arrival) {
                                   // A record that is still incomplete adds nothing yet, although
                                   // its bytes are counted above.
                                   if (arrival.complete) ++connection.count.records;
                                   return true;
                               });
        return true;
    }
    if (received < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return false;
    // Its end, or a failure: nothing more will come.
    Close(connection);
    return false;
}

void DisplacedConnections::Close(Connection& connection) {
    // A second call does nothing, so the destructor can pass over entries that ReadOnce has closed
    // already.
    if (connection.fd < 0) return;
    // Stopped before the descriptor closes, and not destroyed, because this can run inside the
    // watch's own callback by way of ReadOnce.
    connection.watch->Stop();
    ::close(connection.fd);
    connection.fd = -1;
}

void DisplacedConnections::ReadQueued() {
    for (const auto& connection : m_connections) {
        if (connection->fd < 0) continue;
        // The amount is fixed before the first read, so a client that keeps sending cannot hold
        // the program in this loop. A negative answer counts as nothing queued.
        auto left = static_cast<std::size_t>(std::max(0, QueuedSocketBytes(connection->fd)));
        while (left > 0) {
            const std::uint64_t before = connection->count.bytes;
            if (!ReadOnce(*connection, left)) break;
            // With 10 bytes queued and a read that brings 4, `left` becomes 6 and the next read
            // asks for no more than that.
            left -= std::min<std::size_t>(left, connection->count.bytes - before);
        }
    }
}

bool DisplacedConnections::Quiet() const {
    return std::all_of(m_connections.begin(), m_connections.end(), [](const auto& connection) {
        // A closed connection counts as quiet, and its descriptor of -1 is not queried.
        return connection->fd < 0 || QueuedSocketBytes(connection->fd) <= 0;
    });
}

std::vector<DisplacedConnections::Count> DisplacedConnections::Counts() const {
    std::vector<Count> counts;
    for (const auto& connection : m_connections)
        if (connection->count.bytes > 0) counts.push_back(connection->count);
    return counts;
}
