/*
 * Lays out a whole TCP conversation in memory and writes it as one capture file. A list of
 * segments is built first, with one running counter for each direction supplying the sequence and
 * acknowledgement numbers; each segment then becomes a frame with both checksums filled in,
 * appended behind its record header. Packet fields go out in network byte order and pcap fields
 * little-endian, hence the two Put helpers. No clock or random source is read, and the disk is
 * touched only once the image is complete.
 */
#include "support/LoopbackCapture.h"

#include <cstdio>
#include <memory>

namespace {

constexpr std::uint16_t kClientPort = 40000;
// A SYN uses up one sequence number, so the client's first data byte is number 1001 and the
// server's is 5001.
constexpr std::uint32_t kClientFirstSequence = 1000;
constexpr std::uint32_t kServerFirstSequence = 5000;
constexpr unsigned char kLoopback[4] = {127, 0, 0, 1};

enum TcpFlag : unsigned char { kFin = 0x01, kSyn = 0x02, kReset = 0x04, kPush = 0x08, kAck = 0x10 };

using Bytes = std::vector<unsigned char>;

// Writes the low `bytes` bytes of `value`, highest first: 0x0800 with a count of 2 is shifted by
// 8, then 0, and gives 08 00.
void PutBigEndian(Bytes& out, std::uint32_t value, int bytes) {
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8)
        out.push_back(static_cast<unsigned char>(value >> shift));
}

void PutLittleEndian(Bytes& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<unsigned char>(value >> shift));
}

// The Internet checksum of `bytes[from..to)` with `sum` carried in.
std::uint16_t Checksum(const Bytes& bytes, std::size_t from, std::size_t to,
                       std::uint32_t sum = 0) {
    // Adds up 16-bit words counted from `from`; an odd last byte is the high half of a word padded
    // with zero, so a lone 0x41 counts as 0x4100.
    for (std::size_t at = from; at < to; at += 2) {
        const unsigned high = bytes[at];
        const unsigned low = at + 1 < to ? bytes[at + 1] : 0;
        sum += high << 8 | low;
    }
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    // By now the carries are folded back in (0x1FFFE became 0xFFFF), so the complement fits 16
    // bits.
    return static_cast<std::uint16_t>(~sum);
}

struct Segment {
    bool fromClient;
    std::uint32_t sequence;
    std::uint32_t acknowledged;
    unsigned char flags;
    // Borrowed, and null when the segment carries no data; it points into the caller's vectors,
    // which must stay unchanged until the frames are built.
    const Bytes* payload;
};

// One Ethernet frame carrying IPv4 and the TCP segment.
Bytes Frame(const Segment& segment, std::uint16_t serverPort) {
    const std::size_t payload = segment.payload ? segment.payload->size() : 0;
    Bytes frame(12, 0);  // both MAC addresses zero, as on the loopback interface
    PutBigEndian(frame, 0x0800, 2);
    const std::size_t ip = frame.size();
    frame.insert(frame.end(), {0x45, 0});
    // The total length covers both 20-byte headers and the data, but not the Ethernet header: 5
    // bytes of data give 45.
    PutBigEndian(frame, static_cast<std::uint32_t>(20 + 20 + payload), 2);
    PutBigEndian(frame, 0, 2);       // identification
    PutBigEndian(frame, 0x4000, 2);  // don't fragment
    frame.insert(frame.end(), {64, 6, 0, 0});
    frame.insert(frame.end(), kLoopback, kLoopback + 4);
    frame.insert(frame.end(), kLoopback, kLoopback + 4);
    // The sum is taken while its own field, bytes 10 and 11 of the header, still holds zero, and
    // is patched in afterwards.
    const std::uint16_t ipSum = Checksum(frame, ip, ip + 20);
    frame[ip + 10] = static_cast<unsigned char>(ipSum >> 8);
    frame[ip + 11] = static_cast<unsigned char>(ipSum);

    const std::size_t tcp = frame.size();
    PutBigEndian(frame, segment.fromClient ? kClientPort : serverPort, 2);
    PutBigEndian(frame, segment.fromClient ? serverPort : kClientPort, 2);
    PutBigEndian(frame, segment.sequence, 4);
    PutBigEndian(frame, segment.acknowledged, 4);
    // The high four bits give the TCP header length in 32-bit words: 5 words are 20 bytes, so no
    // options follow.
    frame.insert(frame.end(), {5 << 4, segment.flags});
    PutBigEndian(frame, 65535, 2);  // window
    PutBigEndian(frame, 0, 4);      // checksum, urgent pointer
    if (segment.payload)
        frame.insert(frame.end(), segment.payload->begin(), segment.payload->end());
    // The pseudo-header: both addresses, the protocol and the segment's length.
    const std::uint32_t pseudo =
        2 * (127 << 8 | 0) + 2 * (0 << 8 | 1) + 6 + static_cast<std::uint32_t>(frame.size() - tcp);
    // Has to wait until the data is appended, since this sum covers header and data, again with
    // its own field at zero.
    const std::uint16_t tcpSum = Checksum(frame, tcp, frame.size(), pseudo);
    frame[tcp + 16] = static_cast<unsigned char>(tcpSum >> 8);
    frame[tcp + 17] = static_cast<unsigned char>(tcpSum);
    return frame;
}

}  // namespace

bool WriteLoopbackCapture(const std::string& path, std::uint16_t serverPort,
                          const std::vector<Bytes>& segments, StreamEnd end,
                          const std::vector<Bytes>& replies) {
    std::uint32_t client = kClientFirstSequence;
    std::uint32_t server = kServerFirstSequence + 1;
    std::vector<Segment> conversation{
        {true, client, 0, kSyn, nullptr},
        {false, kServerFirstSequence, client + 1, kSyn | kAck, nullptr},
        {true, client + 1, server, kAck, nullptr},
    };
    // Advanced only now, because the SYN above had to carry the initial number itself.
    ++client;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const bool last = i + 1 == segments.size();
        const unsigned char fin = last && end == StreamEnd::FinOnLastSegment ? kFin : 0;
        conversation.push_back(
            {true, client, server, static_cast<unsigned char>(kPush | kAck | fin), &segments[i]});
        // A FIN takes a sequence number just as a byte does: 5 bytes with a FIN move the counter
        // from 1001 to 1007, which the server then acknowledges.
        client += static_cast<std::uint32_t>(segments[i].size()) + (fin ? 1 : 0);
        // `replies` may be shorter than `segments`; a missing or empty entry gives a bare
        // acknowledgement.
        if (i < replies.size() && !replies[i].empty()) {
            conversation.push_back(
                {false, server, client, static_cast<unsigned char>(kPush | kAck), &replies[i]});
            server += static_cast<std::uint32_t>(replies[i].size());
        } else {
            conversation.push_back({false, server, client, kAck, nullptr});
        }
    }
    // FinOnLastSegment adds nothing here, its flag having been set in the loop.
    if (end == StreamEnd::Fin) conversation.push_back({true, client, server, kFin | kAck, nullptr});
    if (end == StreamEnd::Reset) conversation.push_back({true, client, server, kReset, nullptr});

    Bytes file;
    // Stored as D4 C3 B2 A1, from which a reader learns the byte order of the other pcap fields.
    PutLittleEndian(file, 0xA1B2C3D4);   // pcap, microseconds
    // Two 16-bit fields written as one value, giving the bytes 02 00 04 00.
    PutLittleEndian(file, 2 | 4 << 16);  // version 2.4
    PutLittleEndian(file, 0);            // time zone
    PutLittleEndian(file, 0);            // accuracy
    PutLittleEndian(file, 262144);       // snapshot length
    PutLittleEndian(file, 1);            // Ethernet
    std::uint32_t second = 1700000000;
    for (const Segment& segment : conversation) {
        const Bytes frame = Frame(segment, serverPort);
        PutLittleEndian(file, second++);
        PutLittleEndian(file, 0);
        // Captured length and original length are equal because no frame is cut short.
        PutLittleEndian(file, static_cast<std::uint32_t>(frame.size()));
        PutLittleEndian(file, static_cast<std::uint32_t>(frame.size()));
        file.insert(file.end(), frame.begin(), frame.end());
    }
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(std::fopen(path.c_str(), "wb"),
                                                              std::fclose);
    return out && std::fwrite(file.data(), 1, file.size(), out.get()) == file.size();
}
