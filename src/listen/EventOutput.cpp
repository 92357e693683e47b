#include "listen/EventOutput.h"

#include <sys/uio.h>

#include <cerrno>
#include <iterator>

#include "listen/LineEncoding.h"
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
    {"request", "request from "},
    {"accepted", "accepted "},
    {"refused", "refused "},
    {"closed", "closed "},
};

const EventNames& NamesOf(ConnectionEvent event) {
    return kEventNames[static_cast<int>(event)];
}

iovec Part(const char* bytes, std::size_t count) {
    return {const_cast<char*>(bytes), count};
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

bool CEventOutput::Read(std::string_view peer, const unsigned char* bytes, std::size_t count,
                        std::u16string_view text) {
    m_line.Clear();
    if (m_format == OutputFormat::Plain) {
        m_line.AppendEncoded(text, WritePlainText);
        m_line.Append("\n");
        return WriteLine(Stream::Output);
    }
    // The display text is the first text, a colon and the second text, so in JSON it is their
    // two strings around a colon: a surrogate pair cannot span the colon. It is written from
    // where they already stand in the line instead of being encoded a second time.
    const ReceivedParts parts = SplitReceived(bytes, count, text);
    m_line.Append(R"({"event":"read","peer":")");
    m_line.Append(peer);
    m_line.Append(R"(","bytes":)");
    m_line.AppendNumber(count);
    m_line.Append(R"(,"first":")");
    const std::size_t firstAt = m_line.Size();
    m_line.AppendEncoded(parts.first, WriteJsonText);
    const std::size_t firstEnd = m_line.Size();
    m_line.Append(R"(","second":")");
    const std::size_t secondAt = m_line.Size();
    m_line.AppendEncoded(parts.second, WriteJsonText);
    const std::size_t secondEnd = m_line.Size();
    m_line.Append(R"(","text":")");
    const std::size_t headEnd = m_line.Size();
    m_line.Append(parts.secondEnded ? R"(","second_ended":true,"after_end":)"
                                    : R"(","second_ended":false,"after_end":)");
    m_line.AppendNumber(parts.afterEnd);
    m_line.Append("}\n");
    char* line = m_line.Data();
    iovec pieces[] = {
        Part(line, headEnd),
        Part(line + firstAt, firstEnd - firstAt),
        Part(":", 1),
        Part(line + secondAt, secondEnd - secondAt),
        Part(line + headEnd, m_line.Size() - headEnd),
    };
    return WriteOutput(pieces, static_cast<int>(std::size(pieces)));
}

void CEventOutput::Say(std::string_view line) {
    WriteAll(m_nErrorFd, line);
}
