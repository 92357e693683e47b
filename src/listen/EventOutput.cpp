#include "listen/EventOutput.h"

#include <sys/uio.h>

#include <array>

#include "listen/ReceivedParts.h"
#include "listen/WriteAll.h"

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

iovec Part(const char* bytes, std::size_t count) {
    return {const_cast<char*>(bytes), count};
}

iovec Part(std::string_view literal) {
    return Part(literal.data(), literal.size());
}

}  // namespace

CEventOutput::CEventOutput(OutputFormat format, int outputFd, int errorFd)
    : m_format(format), m_nOutputFd(outputFd), m_nErrorFd(errorFd) {}

bool CEventOutput::WriteOutput(iovec* parts, int count) {
    if (m_nOutputError != 0) return false;
    m_nOutputError = WriteAll(m_nOutputFd, parts, count);
    return m_nOutputError == 0;
}

bool CEventOutput::WriteLine(Stream stream) {
    if (stream == Stream::Error) {
        WriteAll(m_nErrorFd, {m_line.Data(), m_line.Size()});
        return m_nOutputError == 0;
    }
    iovec whole = Part(m_line.Data(), m_line.Size());
    return WriteOutput(&whole, 1);
}

bool CEventOutput::Listening(std::string_view address, std::uint16_t port) {
    m_line.Clear();
    m_line.Append("listening on ");
    m_line.Append(address);
    m_line.Append(":");
    m_line.AppendNumber(port);
    m_line.Append("\n");
    WriteLine(Stream::Error);
    if (m_format == OutputFormat::Plain) return m_nOutputError == 0;
    m_line.Clear();
    m_line.Append(R"({"event":"listening","address":")");
    m_line.Append(address);
    m_line.Append(R"(","port":)");
    m_line.AppendNumber(port);
    m_line.Append("}\n");
    return WriteLine(Stream::Output);
}

bool CEventOutput::Connection(ConnectionEvent event, std::string_view peer) {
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

bool CEventOutput::Displaced(std::string_view peer, std::uint64_t unread) {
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

bool CEventOutput::Read(std::string_view peer, const unsigned char* bytes, std::size_t count,
                        std::u16string_view text) {
    const ReceivedParts parts = SplitReceived(bytes, count, text);
    if (m_format == OutputFormat::Plain) {
        m_readLine.MakePlain(parts);
    } else {
        m_readLine.MakeJson(peer, count, parts);
    }
    std::array<iovec, CReadLine::kMostPieces> pieces;
    std::size_t used = 0;
    for (const std::string_view piece : m_readLine.Pieces()) pieces[used++] = Part(piece);
    return WriteOutput(pieces.data(), static_cast<int>(used));
}

void CEventOutput::Say(std::string_view line) {
    WriteAll(m_nErrorFd, line);
}
