/*
 * Turns events into plain or JSON lines and writes them whole to two descriptors. Most events are
 * built in the shared m_line and go out through WriteLine; Read builds its line in m_readLine and
 * either writes it at once or gathers it in m_held until WriteHeld. All standard output passes
 * through WriteOutput, which keeps the first error in m_outputError and writes nothing after it,
 * so each later call reports the failure too. WriteAll underneath deals with partial writes,
 * non-blocking descriptors and ending signals.
 */
#include "listen/EventOutput.h"

#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "listen/EndSignals.h"
#include "listen/EndpointText.h"
#include "listen/NoteLines.h"

namespace {

// Each event's JSON name, and the start of its short line on standard error, in the order of
// ConnectionEvent.
struct EventNames {
    std::string_view json;
    std::string_view plainLead;
};

constexpr EventNames kEventNames[] = {
    {"request", "request from "}, {"accepted", "accepted "},   {"refused", "refused "},
    {"closed", "closed "},        {"displaced", "displaced "},
};

const EventNames& NamesOf(ConnectionEvent event) {
    // The enumerator's value is the index and is not checked, so a new ConnectionEvent needs its
    // entry at the same position in the table.
    return kEventNames[static_cast<int>(event)];
}

// Held lines are written once they come to this much, so that what is held stays small.
constexpr std::size_t kMostHeldBytes = 64 * 1024;

iovec Part(const char* bytes, std::size_t count) {
    // iovec has a non-const base because readv shares it; writev only reads from it. The result
    // borrows the bytes, which must stay in place until the write is done.
    return {const_cast<char*>(bytes), count};
}

iovec Part(std::string_view literal) {
    return Part(literal.data(), literal.size());
}

// Waits until `fd` takes more; false when an ending signal came meanwhile.
bool WaitWritable(int fd) {
    pollfd entry{fd, POLLOUT, 0};
    // With no time limit, poll comes back above zero for an error or hang-up as well as for room.
    // True therefore means only that writing is worth another try, and the next writev reports
    // what is wrong.
    while (::poll(&entry, 1, -1) < 0) {
        if (errno != EINTR || EndSignals::Arrived() != 0) return false;
    }
    return true;
}

// True when `fd` takes a line now: poll's POLLOUT on a pipe means room for PIPE_BUF bytes,
// more than a summary line.
bool WritableNow(int fd) {
    pollfd entry{fd, POLLOUT, 0};
    return ::poll(&entry, 1, 0) == 1 && (entry.revents & POLLOUT) != 0;
}

}  // namespace

EventOutput::EventOutput(OutputFormat format, int outputFd, int errorFd, ReadDetail detail,
                         FramingKind framing)
    : m_format(format), m_outputFd(outputFd), m_errorFd(errorFd), m_detail(detail) {
    m_tally.framing = framing;
}

bool EventOutput::WriteOutput(iovec* parts, int count) {
    if (m_outputError != 0) return false;
    m_outputError = WriteAll(m_outputFd, parts, count);
    return m_outputError == 0;
}

bool EventOutput::WriteLine(Stream stream) {
    if (stream == Stream::Error) {
        // The result for standard error is dropped. What is returned is the state of standard
        // output, so a caller learns of its failure even from an event that wrote nothing there.
        WriteAll(m_errorFd, {m_line.Data(), m_line.Size()});
        return m_outputError == 0;
    }
    iovec whole = Part(m_line.Data(), m_line.Size());
    return WriteOutput(&whole, 1);
}

EventTime EventOutput::Now() const {
    // The zero time returned otherwise never reaches a line, since plain output without timestamps
    // shows none.
    return m_format == OutputFormat::Json || m_detail.timestamps ? EventTimeNow() : EventTime{};
}

void EventOutput::AppendPlainLead(LineBuffer& line, EventTime time) const {
    // Looks at the flag and not at the format, so the plain lines that Listening and Summary write
    // in JSON mode carry the time too when it is set.
    if (!m_detail.timestamps) return;
    line.AppendTime(time, WritePlainTime);
    line.Append(" ");
}

bool EventOutput::Listening(std::string_view address, std::uint16_t port) {
    // Taken once, so that the plain line and the JSON object show the same moment.
    const EventTime time = Now();
    m_line.Clear();
    AppendPlainLead(m_line, time);
    m_line.Append("listening on ");
    m_line.Append(EndpointText(address, port));
    m_line.Append("\n");
    WriteLine(Stream::Error);
    if (m_format == OutputFormat::Plain) return m_outputError == 0;
    m_line.Clear();
    AppendJsonEventHead(m_line, "listening", time);
    m_line.Append(R"(,"address":")");
    m_line.Append(address);
    m_line.Append(R"(","port":)");
    m_line.AppendNumber(port);
    m_line.Append("}\n");
    return WriteLine(Stream::Output);
}

bool EventOutput::Connection(ConnectionEvent event, std::string_view peer) {
    const EventTime time = Now();
    m_line.Clear();
    if (m_format == OutputFormat::Plain) {
        AppendPlainLead(m_line, time);
        m_line.Append(NamesOf(event).plainLead);
        m_line.Append(peer);
        m_line.Append("\n");
        return WriteLine(Stream::Error);
    }
    AppendJsonEventHead(m_line, NamesOf(event).json, time);
    m_line.Append(R"(,"peer":")");
    // The peer goes between the quotes unescaped, here and in the other JSON events, so it must
    // hold no quote, backslash or control character.
    m_line.Append(peer);
    m_line.Append("\"}\n");
    return WriteLine(Stream::Output);
}

bool EventOutput::Displaced(std::string_view peer, std::uint64_t unread) {
    const EventTime time = Now();
    m_line.Clear();
    if (m_format == OutputFormat::Plain) {
        AppendPlainLead(m_line, time);
        m_line.Append(NamesOf(ConnectionEvent::Displaced).plainLead);
        m_line.Append(peer);
        m_line.Append(", ");
        m_line.AppendNumber(unread);
        m_line.Append(" bytes unread\n");
        return WriteLine(Stream::Error);
    }
    AppendJsonEventHead(m_line, NamesOf(ConnectionEvent::Displaced).json, time);
    m_line.Append(R"(,"peer":")");
    m_line.Append(peer);
    m_line.Append(R"(","unread":)");
    m_line.AppendNumber(unread);
    m_line.Append("}\n");
    return WriteLine(Stream::Output);
}

bool EventOutput::Unread(std::string_view peer, std::uint64_t bytes, std::uint64_t records) {
    const EventTime time = Now();
    // Without framing the units are called reads, otherwise records, in both formats. Framed, 1
    // byte and 0 records give "1 byte, 0 records" in the plain line.
    const bool reads = m_tally.framing == FramingKind::Read;
    m_line.Clear();
    if (m_format == OutputFormat::Plain) {
        AppendPlainLead(m_line, time);
        m_line.Append("unread ");
        m_line.Append(peer);
        m_line.Append(", ");
        m_line.AppendNumber(bytes);
        m_line.Append(bytes == 1 ? " byte, " : " bytes, ");
        m_line.AppendNumber(records);
        m_line.Append(reads ? (records == 1 ? " read" : " reads")
                            : (records == 1 ? " record" : " records"));
        m_line.Append(" sent after it left the client slot\n");
        return WriteLine(Stream::Error);
    }
    AppendJsonEventHead(m_line, "unread", time);
    m_line.Append(R"(,"peer":")");
    m_line.Append(peer);
    m_line.Append(R"(","bytes":)");
    m_line.AppendNumber(bytes);
    m_line.Append(reads ? R"(,"reads":)" : R"(,"records":)");
    m_line.AppendNumber(records);
    m_line.Append("}\n");
    return WriteLine(Stream::Output);
}

void EventOutput::ReaderLeft() {
    // An earlier error is kept, so OutputError goes on naming the first cause.
    if (m_outputError == 0) m_outputError = EPIPE;
}

bool EventOutput::Read(std::string_view peer, const unsigned char* bytes, std::size_t count,
                       const ReceivedParts& parts, const Arrival& arrival, EventTime time,
                       const RecordDiagnosis* diagnosis) {
    ReadExtras extras;
    // The arrival is passed on only for framed records; for plain reads the pointer stays unset.
    if (m_tally.framing != FramingKind::Read) extras.arrival = &arrival;
    const bool notes = m_detail.notes && diagnosis;
    if (notes) extras.notes = &diagnosis->notes;
    if (m_detail.hex) {
        extras.bytes = bytes;
        extras.count = count;
    }
    m_readLead.Clear();
    if (m_format == OutputFormat::Plain) {
        m_readLine.MakePlain(parts, extras);
        AppendPlainLead(m_readLead, time);
        if (m_detail.peers) {
            m_readLead.Append(peer);
            m_readLead.Append(" ");
        }
    } else {
        m_readLine.MakeJson(time, peer, count, parts, extras);
    }
    if (m_holding) {
        // WriteOutput is not reached for most held lines, so the failure has to be checked here,
        // or lines would go on gathering for an output that takes none.
        if (m_outputError != 0) return false;
        m_held.Append({m_readLead.Data(), m_readLead.Size()});
        for (const std::string_view piece : m_readLine.Pieces()) m_held.Append(piece);
        // The size is checked after the line is added, so the held text can pass the limit by part
        // of a line: 65000 bytes and a line of 1000 make 66000, over 65536, and all of it is
        // written now.
        if (m_held.Size() >= kMostHeldBytes && !WriteHeld()) return false;
    } else {
        // One slot more than the line's pieces, for the time and peer in front. An empty lead
        // takes no slot, as in JSON, and a single WriteOutput call sends everything together.
        std::array<iovec, ReadLine::kMostPieces + 1> pieces;
        std::size_t used = 0;
        if (m_readLead.Size() > 0) pieces[used++] = Part(m_readLead.Data(), m_readLead.Size());
        for (const std::string_view piece : m_readLine.Pieces()) pieces[used++] = Part(piece);
        if (!WriteOutput(pieces.data(), static_cast<int>(used))) return false;
    }
    if (notes) {
        // Reached only when the line was written or held, so a read whose output failed is not
        // counted. The tally is brought up to date before WriteNotes, which passes its read count
        // to each note line.
        m_tally.Add(count, diagnosis->notes);
        if (m_format == OutputFormat::Plain && !diagnosis->notes.Empty()) {
            // The notes on standard error follow their line.
            if (!WriteHeld()) return false;
            WriteNotes(*diagnosis, count, parts, time);
        }
    }
    return true;
}

bool EventOutput::WriteHeld() {
    if (m_held.Size() == 0) return m_outputError == 0;
    iovec whole = Part(m_held.Data(), m_held.Size());
    m_held.Clear();
    return WriteOutput(&whole, 1);
}

bool EventOutput::ReleaseLines() {
    // Cleared before writing, so holding ends even if the write fails.
    m_holding = false;
    return WriteHeld();
}

void EventOutput::WriteNotes(const RecordDiagnosis& diagnosis, std::size_t count,
                             const ReceivedParts& parts, EventTime time) {
    m_line.Clear();
    // Goes through the notes in the order of their enumerators and collects the lines of one read
    // in m_line, so that they leave in one write.
    for (std::size_t note = 0; note < kNoteCount; ++note) {
        if (!diagnosis.notes.Has(static_cast<Note>(note))) continue;
        AppendPlainLead(m_line, time);
        AppendNoteLine(m_line, m_tally.framing, m_tally.reads, static_cast<Note>(note), diagnosis,
                       count, parts);
    }
    WriteLine(Stream::Error);
}

void EventOutput::Summary(bool mayWait) {
    if (!m_detail.notes) return;
    const EventTime time = Now();
    m_line.Clear();
    AppendPlainLead(m_line, time);
    AppendPlainSummary(m_line, m_tally);
    // With mayWait set, poll is not asked and the write may block. Held lines are not written
    // here, so ReleaseLines has to come first for the summary to stand last.
    if (mayWait || WritableNow(m_errorFd)) WriteLine(Stream::Error);
    if (m_format == OutputFormat::Plain || m_outputError != 0) return;
    m_line.Clear();
    AppendJsonSummary(m_line, m_tally, time);
    if (mayWait || WritableNow(m_outputFd)) WriteLine(Stream::Output);
}

void EventOutput::Say(std::string_view line) {
    // The text is written as given, with no time and no line feed added.
    WriteAll(m_errorFd, line);
}

int WriteAll(int fd, iovec* parts, int count) {
    while (count > 0) {
        // Once an ending signal has come, a reader that does not read holds nothing up.
        if (EndSignals::Arrived() != 0 && !WritableNow(fd)) return EINTR;
        const ssize_t written = ::writev(fd, parts, count);
        if (written < 0) {
            // A signal that is not an ending one merely restarts the write; an ending one gives up
            // the rest.
            if (errno == EINTR && EndSignals::Arrived() == 0) continue;
            if (errno == EINTR) return EINTR;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                if (!WaitWritable(fd)) return EINTR;
                continue;
            }
            return errno;
        }
        auto left = static_cast<std::size_t>(written);
        // Steps over the parts written in full and trims the one cut short. With parts of 10 and 5
        // bytes and 12 written, the first is skipped, and the second moves on by 2 with 3 left.
        // Empty parts are skipped as well, so they cannot keep the loop going.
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
