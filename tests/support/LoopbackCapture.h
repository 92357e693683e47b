#pragma once
// A capture file (classic pcap, Ethernet) of one TCP conversation between two ends on 127.0.0.1,
// written byte for byte: the handshake, each segment the client sent with the server's
// acknowledgement, and the end of the stream. What a capture of a real client would hold, without
// a capture tool or privileges, and the same on every run.

#include <cstdint>
#include <string>
#include <vector>

enum class StreamEnd {
    // A FIN of its own after the last segment.
    Fin,
    // The FIN on the last segment.
    FinOnLastSegment,
    // The client resets the connection after the last segment.
    Reset,
};

// Writes the conversation of a client (port 40000) with `serverPort` to `path`; false when the
// file cannot be written. The server acknowledges each segment; where `replies` has bytes for a
// segment (the same index), it sends them with the acknowledgement.
bool WriteLoopbackCapture(const std::string& path, std::uint16_t serverPort,
                          const std::vector<std::vector<unsigned char>>& segments,
                          StreamEnd end = StreamEnd::Fin,
                          const std::vector<std::vector<unsigned char>>& replies = {});
