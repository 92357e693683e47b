#include "listen/EventOutput.h"

#include <sys/uio.h>

#include <cerrno>
#include <iterator>

#include "listen/LineEncoding.h"
#include "listen/ReceivedParts.h"
#include "listen/WriteAll.h"
#include "net/ReceivedRecord.h"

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

iovec Part(std::string_view literal) {
    return Part(literal.data(), literal.size());
}

bool IsHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool IsLowSurrogate(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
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

CEventOutput::EncodedTexts CEventOutput::AppendTexts(const ReceivedParts& parts,
                                                     char* (*write)(std::u16string_view, char*)) {
    EncodedTexts texts;
    texts.firstAt = m_line.Size();
    // A first text that ran on through the second ends with it: the second is encoded once and
    // stands for both, unless a surrogate pair spans the end of the first text's field, which
    // the two encodings would write as two lone halves.
    const std::size_t ranOn = parts.first.size() - parts.second.size();
    const bool shared =
        !parts.second.empty() && ranOn == kFirstTextFieldBytes / 2 &&
        !(IsHighSurrogate(parts.first[ranOn - 1]) && IsLowSurrogate(parts.first[ranOn]));
    m_line.AppendEncoded(shared ? parts.first.substr(0, ranOn) : parts.first, write);
    texts.secondAt = m_line.Size();
    m_line.AppendEncoded(parts.second, write);
    texts.secondEnd = m_line.Size();
    texts.firstEnd = shared ? texts.secondEnd : texts.secondAt;
    return texts;
}

bool CEventOutput::Read(std::string_view peer, const unsigned char* bytes, std::size_t count,
                        std::u16string_view text) {
    // The display text is the first text, a colon and the second text; a surrogate pair cannot
    // span the colon, so the line holds the two texts' encodings around a colon. Each text is
    // encoded once, and every place of the line that shows it is given from there.
    const ReceivedParts parts = SplitReceived(bytes, count, text);
    m_line.Clear();
    if (m_format == OutputFormat::Plain) {
        const EncodedTexts texts = AppendTexts(parts, WritePlainText);
        const char* line = m_line.Data();
        iovec pieces[] = {
            Part(line + texts.firstAt, texts.firstEnd - texts.firstAt),
            Part(":"),
            Part(line + texts.secondAt, texts.secondEnd - texts.secondAt),
            Part("\n"),
        };
        return WriteOutput(pieces, static_cast<int>(std::size(pieces)));
    }
    m_line.Append(R"({"event":"read","peer":")");
    m_line.Append(peer);
    m_line.Append(R"(","bytes":)");
    m_line.AppendNumber(count);
    m_line.Append(R"(,"first":")");
    const std::size_t headEnd = m_line.Size();
    const EncodedTexts texts = AppendTexts(parts, WriteJsonText);
    const std::size_t tailAt = m_line.Size();
    m_line.Append(parts.secondEnded ? R"(","second_ended":true,"after_end":)"
                                    : R"(","second_ended":false,"after_end":)");
    m_line.AppendNumber(parts.afterEnd);
    m_line.Append("}\n");
    const char* line = m_line.Data();
    const iovec first = Part(line + texts.firstAt, texts.firstEnd - texts.firstAt);
    const iovec second = Part(line + texts.secondAt, texts.secondEnd - texts.secondAt);
    iovec pieces[] = {
        Part(line, headEnd),
        first,
        Part(R"(","second":")"),
        second,
        Part(R"(","text":")"),
        first,
        Part(":"),
        second,
        Part(line + tailAt, m_line.Size() - tailAt),
    };
    return WriteOutput(pieces, static_cast<int>(std::size(pieces)));
}

void CEventOutput::Say(std::string_view line) {
    WriteAll(m_nErrorFd, line);
}
