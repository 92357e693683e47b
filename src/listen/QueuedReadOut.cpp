/*
 * Drains a connection up to the byte count queued at the start, passes each read to the report,
 * and tells whether the connection is still open, has ended, or was left because the program is
 * stopping.
 */
#include "listen/QueuedReadOut.h"

#include <algorithm>
#include <cerrno>
#include <memory>

#include "listen/EndSignals.h"
#include "listen/Ending.h"
#include "listen/SlotReport.h"
#include "net/ClientSocket.h"
#include "platform/sockets/SocketProbes.h"

bool HasEnded(int fd) {
    const Peeked peeked = PeekSocketByte(fd);
    return peeked.kind == Peeked::End || peeked.kind == Peeked::Error;
}

ReadOutEnd ReadOutQueued(Socket& connection, SlotReport& report, Ending& ending) {
    // Clamped before the cast, since a negative count would wrap to a huge size_t.
    auto left = static_cast<std::size_t>(std::max(0, QueuedSocketBytes(connection.Descriptor())));
    auto buffer = std::make_unique_for_overwrite<unsigned char[]>(CClientSocket::kReadSize + 1);
    while (left > 0) {
        ending.CheckDeadline();
        if (ending.IsOver() || EndSignals::Arrived() != 0) return ReadOutEnd::Stopped;
        const ssize_t received =
            connection.Receive(buffer.get(), std::min(left, CClientSocket::kReadSize));
        if (received > 0) {
            left -= static_cast<std::size_t>(received);
            buffer[static_cast<std::size_t>(received)] = 0;
            report.Received(buffer.get(), static_cast<std::size_t>(received));
            continue;
        }
        if (received == 0) return ReadOutEnd::Ended;
        if (errno == EAGAIN || errno == EWOULDBLOCK) break;
        // An interrupted read goes round again, where an ending signal is looked for before the
        // next Receive.
        if (errno != EINTR) return ReadOutEnd::Ended;
    }
    if (ending.IsOver()) return ReadOutEnd::Stopped;
    return HasEnded(connection.Descriptor()) ? ReadOutEnd::Ended : ReadOutEnd::Open;
}
