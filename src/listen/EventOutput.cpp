#include "listen/EventOutput.h"

#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "listen/Ending.h"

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
    return kEventNames[static_cast<int>(event)];
}

// Held lines are written once they come to this much, so that what is held stays small.
constexpr std::size_t kMostHeldBytes = 64 * 1024;

iovec Part(const char* bytes, std::size_t count) {
    return {const_cast<char*>(bytes), count};
}

iovec Part(std::string_view literal) {
    return Part(literal.data(), literal.size());
}

// Waits until `fd` takes more; false when an ending signal came meanwhile.
bool WaitWritable(int fd) {
    pollfd entry{fd, POLLOUT, 0};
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
    : m_format(format),
      m_outputFd(outputFd),
      m_errorFd(errorFd),
      m_detail(detail),
      m_framing(framing) {
    m_tally.framing = framing;
}

bool EventOutput::WriteOutput(iovec* parts, int count) {
    if (m_outputError != 0) return false;
    m_outputError = WriteAll(m_outputFd, parts, count);
    return m_outputError == 0;
}

bool EventOutput::WriteLine(Stream stream) {
    if (stream == Stream::Error) {
        WriteAll(m_errorFd, {m_line.Data(), m_line.Size()});
        return m_outputError == 0;
    }
    iovec whole = Part(m_line.Data(), m_line.Size());
    return WriteOutput(&whole, 1);
}

bool EventOutput::Listening(std::string_view address, std::uint16_t port) {
    m_line.Clear();
    m_line.Append("listening on ");
    m_line.Append(address);
    m_line.Append(":");
    m_line.AppendNumber(port);
    m_line.Append("\n");
    WriteLine(Stream::Error);
    if (m_format == OutputFormat::Plain) return m_outputError == 0;
    m_line.Clear();
    m_line.Append(R"({"event":"listening","address":")");
    m_line.Append(address);
    m_line.Append(R"(","port":)");
    m_line.AppendNumber(port);
    m_line.Append("}\n");
    return WriteLine(Stream::Output);
}

bool EventOutput::Connection(ConnectionEvent event, std::string_view peer) {
    m_line.Clear();
    if (m_format == OutputFormat::Plain) {
        m_line.Append(NamesOf(event).plainLead);
        m_line.Append(peer);
        m_line.Append("\n");
        return WriteLine(Stream::Error);
    }
    m_line.Append(R"({"event":")");
    m_line.Append(NamesOf(event).json);
    m_line.Append(R"(","peer":")");
    m_line.Append(peer);
    m_line.Append("\"}\n");
    return WriteLine(Stream::Output);
}

bool EventOutput::Displaced(std::string_view peer, std::uint64_t unread) {
    m_line.Clear();
    if (m_format == OutputFormat::Plain) {
        m_line.Append(NamesOf(ConnectionEvent::Displaced).plainLead);
        m_line.Append(peer);
        m_line.Append(", ");
        m_line.AppendNumber(unread);
        m_line.Append(" bytes unread\n");
        return WriteLine(Stream::Error);
    }
    m_line.Append(R"({"event":"displaced","peer":")");
    m_line.Append(peer);
    m_line.Append(R"(","unread":)");
    m_line.AppendNumber(unread);
    m_line.Append("}\n");
    return WriteLine(Stream::Output);
}

bool EventOutput::Read(std::string_view peer, const unsigned char* bytes, std::size_t count,
                       const ReceivedParts& parts, const Arrival& arrival) {
    ReadExtras extras;
    if (m_framing != FramingKind::Read) extras.arrival = &arrival;
    RecordDiagnosis diagnosis;
    if (m_detail.notes) {
        diagnosis = DiagnoseRecord(bytes, count, parts, m_framing, arrival);
        extras.notes = &diagnosis.notes;
    }
    if (m_detail.hex) {
        extras.bytes = bytes;
        extras.count = count;
    }
    if (m_format == OutputFormat::Plain) {
        m_readLine.MakePlain(parts, extras);
    } else {
        m_readLine.MakeJson(peer, count, parts, extras);
    }
    if (m_holding) {
        if (m_outputError != 0) return false;
        for (const std::string_view piece : m_readLine.Pieces()) m_held.Append(piece);
        if (m_held.Size() >= kMostHeldBytes && !WriteHeld()) return false;
    } else {
        std::array<iovec, ReadLine::kMostPieces> pieces;
        std::size_t used = 0;
        for (const std::string_view piece : m_readLine.Pieces()) pieces[used++] = Part(piece);
        if (!WriteOutput(pieces.data(), static_cast<int>(used))) return false;
    }
    if (m_detail.notes) {
        m_tally.Add(count, diagnosis.notes);
        if (m_format == OutputFormat::Plain && !diagnosis.notes.Empty()) {
            // The notes on standard error follow their line.
            if (!WriteHeld()) return false;
            WriteNotes(diagnosis, count, parts);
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
    m_holding = false;
    return WriteHeld();
}

void EventOutput::WriteNotes(const RecordDiagnosis& diagnosis, std::size_t count,
                             const ReceivedParts& parts) {
    m_line.Clear();
    for (std::size_t note = 0; note < kNoteCount; ++note) {
        if (diagnosis.notes.Has(static_cast<Note>(note)))
            AppendNoteLine(m_line, m_framing, m_tally.reads, static_cast<Note>(note), diagnosis,
                           count, parts);
    }
    WriteLine(Stream::Error);
}

void EventOutput::Summary(bool mayWait) {
    if (!m_detail.notes) return;
    m_line.Clear();
    AppendPlainSummary(m_line, m_tally);
    if (mayWait || WritableNow(m_errorFd)) WriteLine(Stream::Error);
    if (m_format == OutputFormat::Plain || m_outputError != 0) return;
    m_line.Clear();
    AppendJsonSummary(m_line, m_tally);
    if (mayWait || WritableNow(m_outputFd)) WriteLine(Stream::Output);
}

void EventOutput::Say(std::string_view line) {
    WriteAll(m_errorFd, line);
}

int WriteAll(int fd, iovec* parts, int count) {
    while (count > 0) {
        const ssize_t written = ::writev(fd, parts, count);
        if (written < 0) {
            if (errno == EINTR && EndSignals::Arrived() == 0) continue;
            if (errno == EINTR) return EINTR;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                if (!WaitWritable(fd)) return EINTR;
                continue;
            }
            return errno;
        }
        auto left = static_cast<std::size_t>(written);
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
