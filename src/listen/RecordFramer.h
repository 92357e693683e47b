#pragma once
// Records as a client wrote them, whatever TCP made of them. A read is what the connection had
// at the moment: two records written back to back often come as one read, a record written in
// pieces as several. With framing, the bytes of a connection are put together and cut where the
// records end: at the NUL code unit that ends the second text (the layout's own end), or every N
// bytes (a client that always sends a buffer of one size). Without it, each read is one record,
// as the window shows them. Standard library only: the fuzz target takes it alone.

#include <cstddef>
#include <cstdint>
#include <vector>

enum class FramingKind : std::uint8_t { Read, Layout, Fixed };

// The largest record the framer keeps: a client that never ends its second text would otherwise
// have it keep all it sends. A layout record that reaches it without its NUL code unit is given
// as it stands, incomplete, and the next record starts with the next byte.
inline constexpr std::size_t kLargestRecord = 1024 * 1024;

struct Framing {
    FramingKind kind = FramingKind::Read;
    // The size of a record with Fixed, at most kLargestRecord.
    std::size_t size = 0;

    bool Framed() const { return kind != FramingKind::Read; }
};

// How a record arrived.
struct Arrival {
    // How many reads its bytes came in.
    std::uint64_t reads = 1;
    // False for the bytes left when the connection ended (or its client was displaced) before
    // the record was whole, and for a layout record cut at kLargestRecord.
    bool complete = true;
};

// The length of the layout's record at the start of `bytes[0..count)`: its 40-byte first field
// and its second text up to and including the NUL code unit that ends it; 0 when the bytes end
// before that NUL. The search starts at `from`, an even offset of 40 or more below which no
// NUL code unit ends the second text.
std::size_t LayoutRecordLength(const unsigned char* bytes, std::size_t count,
                               std::size_t from = 40);

class RecordFramer {
public:
    explicit RecordFramer(Framing framing) : m_framing(framing) {}

    // Whether reads are put together and cut into records, rather than passed through.
    bool Framed() const { return m_framing.Framed(); }
    FramingKind Kind() const { return m_framing.kind; }

    // Takes the bytes of one read of the connection and calls `record(bytes, count, arrival)`
    // for each record that they complete, in order, with views that are valid during the call.
    // Bytes of a record not yet whole are kept for the next read. Stops, keeping nothing, as
    // soon as `record` returns false.
    template <typename Record>
    void Take(const unsigned char* bytes, std::size_t count, Record&& record);
    // The connection has ended: the bytes kept, if any, are an incomplete record. The framer is
    // empty afterwards, for the next connection.
    template <typename Record>
    void Finish(Record&& record);

private:
    // The length of the record at the start of `bytes[0..count)` when they hold it whole, else 0.
    std::size_t WholeRecordLength(const unsigned char* bytes, std::size_t count) const;
    // Adds bytes of this read to the record kept, up to kLargestRecord in all; returns how many
    // of them it took, and whether that completed the record.
    std::size_t Continue(const unsigned char* bytes, std::size_t count, bool& whole);
    void Keep(const unsigned char* bytes, std::size_t count);
    // Where the search for the NUL code unit goes on once `kept` bytes of a record have come.
    static std::size_t NextSearch(std::size_t kept);

    Framing m_framing;
    // A record begun in an earlier read, the reads it came in, and for the layout where the
    // search for its NUL code unit goes on.
    std::vector<unsigned char> m_kept;
    std::uint64_t m_keptReads = 0;
    std::size_t m_searchFrom = 0;
};

template <typename Record>
void RecordFramer::Take(const unsigned char* bytes, std::size_t count, Record&& record) {
    if (!m_framing.Framed()) {
        record(bytes, count, Arrival{});
        return;
    }
    std::size_t at = 0;
    if (!m_kept.empty()) {
        bool whole = false;
        at = Continue(bytes, count, whole);
        if (!whole && m_kept.size() < kLargestRecord) return;
        const bool more = record(m_kept.data(), m_kept.size(), Arrival{m_keptReads, whole});
        m_kept.clear();
        if (!more) return;
    }
    while (at < count) {
        const std::size_t rest = count - at;
        std::size_t length = WholeRecordLength(bytes + at, rest);
        const bool whole = length != 0 && length <= kLargestRecord;
        if (!whole) {
            if (rest < kLargestRecord) {
                Keep(bytes + at, rest);
                return;
            }
            length = kLargestRecord;
        }
        if (!record(bytes + at, length, Arrival{1, whole})) return;
        at += length;
    }
}

template <typename Record>
void RecordFramer::Finish(Record&& record) {
    if (m_kept.empty()) return;
    record(m_kept.data(), m_kept.size(), Arrival{m_keptReads, false});
    m_kept.clear();
}
