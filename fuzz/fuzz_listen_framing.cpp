// tarnwick-listen's framing: the same bytes of a connection, cut into reads in any way, give the
// same records. The input chooses the framing (each read, the layout, or a fixed size), how the
// bytes are cut into reads, and the bytes themselves. The records must be those of a plain
// reading of the whole stream that shares nothing with the framer (a record of the layout ends
// at the first pair of zero bytes at an even offset from byte 40; a fixed one after its size;
// what is left at the end is incomplete), each must say how many reads its bytes came in, and
// without framing each read must come through as it is, one record.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "listen/RecordFramer.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

struct Record {
    std::size_t at;
    std::size_t size;
    std::uint64_t reads;
    bool complete;

    bool operator==(const Record&) const = default;
};

// The records of the whole stream, read the plain way; `reads` is left 0.
std::vector<Record> PlainRecords(const Framing& framing, const std::vector<unsigned char>& stream) {
    std::vector<Record> records;
    std::size_t at = 0;
    while (at < stream.size()) {
        std::size_t end = stream.size();
        bool complete = false;
        if (framing.kind == FramingKind::Fixed) {
            if (stream.size() - at >= framing.size) {
                end = at + framing.size;
                complete = true;
            }
        } else {
            for (std::size_t unit = at + 40; unit + 1 < stream.size(); unit += 2) {
                if (stream[unit] == 0 && stream[unit + 1] == 0) {
                    end = unit + 2;
                    complete = true;
                    break;
                }
            }
        }
        records.push_back({at, end - at, 0, complete});
        at = end;
    }
    return records;
}

// How many of the reads, which end at `ends`, hold a byte of [at, at + size).
std::uint64_t ReadsOf(const std::vector<std::size_t>& ends, std::size_t at, std::size_t size) {
    std::uint64_t count = 0;
    std::size_t start = 0;
    for (const std::size_t end : ends) {
        if (start < at + size && end > at) ++count;
        start = end;
    }
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    Framing framing;
    framing.kind = static_cast<FramingKind>(data[0] % 3);
    // Small fixed sizes, so that many records fit in an input.
    framing.size = 1 + (data[1] | data[2] << 8) % 300;
    std::uint32_t cuts = data[3] * 2654435761u + 1;
    const std::vector<unsigned char> stream(data + 4, data + size);

    // Reads of 1 to 64 bytes, or now and then of up to 100000.
    std::vector<std::size_t> ends;
    for (std::size_t at = 0; at < stream.size();) {
        cuts ^= cuts << 13;
        cuts ^= cuts >> 17;
        cuts ^= cuts << 5;
        const std::size_t most = cuts % 8 == 0 ? 100000 : 64;
        at = std::min(stream.size(), at + 1 + (cuts >> 8) % most);
        ends.push_back(at);
    }

    RecordFramer framer(framing);
    std::vector<Record> records;
    const auto record = [&](const unsigned char* bytes, std::size_t count, Arrival arrival) {
        const std::size_t at = records.empty() ? 0 : records.back().at + records.back().size;
        // The record's bytes are the stream's, in order, with none left out or given twice.
        Check(count > 0 && at + count <= stream.size() &&
              std::equal(bytes, bytes + count, stream.begin() + static_cast<std::ptrdiff_t>(at)));
        records.push_back({at, count, arrival.reads, arrival.complete});
        return true;
    };
    std::size_t start = 0;
    for (const std::size_t end : ends) {
        const std::size_t before = records.size();
        framer.Take(stream.data() + start, end - start, record);
        if (!framing.Framed()) {
            // Each read as it is.
            Check(records.size() == before + 1 && records.back().at == start &&
                  records.back().size == end - start && records.back().reads == 1 &&
                  records.back().complete);
        }
        start = end;
    }
    framer.Finish(record);

    if (!framing.Framed()) return 0;
    std::vector<Record> expected = PlainRecords(framing, stream);
    for (Record& each : expected) each.reads = ReadsOf(ends, each.at, each.size);
    Check(records == expected);
    return 0;
}
