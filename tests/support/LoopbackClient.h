#pragma once
// A client program under test, on loopback only: connects to a local port, sends what a test
// gives it and watches what the server does to its connection. Closes when destroyed.

#include <cstddef>
#include <cstdint>
#include <vector>

class LoopbackClient {
public:
    // Connects to `address` (one of 127/8, or ::1) and `port`; Connected() tells whether the
    // server's system took the connection.
    explicit LoopbackClient(std::uint16_t port, const char* address = "127.0.0.1");
    ~LoopbackClient();
    LoopbackClient(const LoopbackClient&) = delete;
    LoopbackClient& operator=(const LoopbackClient&) = delete;

    bool Connected() const { return m_connected; }
    int Descriptor() const { return m_fd; }
    // The port of this end, which the server sees as the peer's.
    std::uint16_t LocalPort() const;

    // Sends all of `bytes`; while the connection is full the thread's events run, so a server
    // on this thread reads meanwhile. False when the connection fails or stays full for 20 s.
    bool Send(const void* bytes, std::size_t count);
    bool Send(const std::vector<unsigned char>& bytes) { return Send(bytes.data(), bytes.size()); }
    // Sends one byte of urgent (out-of-band) data.
    bool SendUrgent(unsigned char byte);
    // Ends the sending side; the server sees the end of the stream.
    void ShutdownSending();
    // Closes with a reset rather than an orderly end.
    void Reset();

    // What the server's side has done to the connection, seen without waiting.
    enum class Peer { Open, EndOfStream, Failed };
    Peer PeerState() const;
    // Runs the thread's events until PeerState() is not Open or `timeoutMs` has passed.
    Peer WaitForPeerChange(int timeoutMs = 5000) const;

private:
    int m_fd = -1;
    bool m_connected = false;
};

// Whether this host has the IPv6 loopback address to listen on (a container may have IPv6 off).
bool HasIPv6Loopback();
