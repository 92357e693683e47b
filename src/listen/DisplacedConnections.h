#pragma once
// Clients that a newer connection took the client slot from. Their connections stay open, as the
// window leaves them, and nothing they send afterwards is ever shown; but it is read and counted,
// in bytes and in whole records, so that a run whose client lost records says so.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "listen/EventLoop.h"
#include "listen/RecordFramer.h"

class DisplacedConnections {
public:
    // Records are counted as `framing` cuts them; `read` runs after each read.
    DisplacedConnections(EventLoop& loop, Framing framing, std::function<void()> read);
    ~DisplacedConnections();
    DisplacedConnections(const DisplacedConnections&) = delete;
    DisplacedConnections& operator=(const DisplacedConnections&) = delete;

    // Reads `connection`, from `peer`, from now on: a descriptor of its own for the same
    // connection, which the socket layer keeps as it keeps every connection that left its slot.
    void Add(int connection, std::string peer);
    // Reads what each has received by now, and no more.
    void ReadQueued();
    // Whether none has bytes not yet read.
    bool Quiet() const;

    struct Count {
        std::string peer;
        std::uint64_t bytes = 0;
        std::uint64_t records = 0;
    };
    // The connections that sent anything after they left the slot, in the order they left it.
    std::vector<Count> Counts() const;

private:
    struct Connection {
        int fd = -1;
        Count count;
        RecordFramer framer;
        std::unique_ptr<EventLoop::ReadWatch> watch;
    };
    // Reads once, at most `most` bytes; false when nothing more will come now.
    bool ReadOnce(Connection& connection, std::size_t most);
    void Close(Connection& connection);

    EventLoop& m_loop;
    Framing m_framing;
    std::function<void()> m_read;
    std::vector<std::unique_ptr<Connection>> m_connections;
};
