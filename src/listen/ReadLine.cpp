#include "listen/ReadLine.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "listen/HexDump.h"
#include "listen/LineEncoding.h"
#include "listen/NoteLines.h"
#include "net/ReceivedRecord.h"

namespace {

bool IsHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool IsLowSurrogate(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

}  // namespace

template <typename Write>
ReadLine::EncodedTexts ReadLine::AppendTexts(const ReceivedParts& parts, Write write) {
    EncodedTexts texts;
    texts.firstAt = m_line.Size();
    // A first text that ran on through the second ends with it: the second is encoded once and
    // stands for both, unless a surrogate pair spans the end of the first text's field, which
    // the two encodings would write as two lone halves. So no pair is split between the units
    // encoded, and they hold a lone surrogate exactly where the two texts do.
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

void ReadLine::SetPieces(std::initializer_list<std::string_view> pieces) {
    m_pieceCount = std::min(pieces.size(), m_pieces.size());
    std::copy_n(pieces.begin(), m_pieceCount, m_pieces.begin());
}

// The display text is the first text, a colon and the second text, and a surrogate pair cannot
// span the colon: so the line holds the two texts' encodings around a colon, each given from
// where it was encoded.
void ReadLine::MakePlain(const ReceivedParts& parts, const ReadExtras& extras) {
    m_line.Clear();
    m_bytes.Clear();
    const EncodedTexts texts = AppendTexts(parts, WritePlainText);
    if (extras.bytes)
        m_bytes.AppendMade(MostHexDumpBytes(extras.count), extras.bytes, extras.count,
                           WriteHexDump);
    const std::string_view line(m_line.Data(), m_line.Size());
    SetPieces({line.substr(texts.firstAt, texts.firstEnd - texts.firstAt), ":",
               line.substr(texts.secondAt, texts.secondEnd - texts.secondAt), "\n",
               std::string_view(m_bytes.Data(), m_bytes.Size())});
}

void ReadLine::MakeJson(EventTime time, std::string_view peer, std::size_t count,
                        const ReceivedParts& parts, const ReadExtras& extras) {
    m_line.Clear();
    m_bytes.Clear();
    AppendJsonEventHead(m_line, extras.arrival ? "record" : "read", time);
    m_line.Append(R"(,"peer":")");
    m_line.Append(peer);
    m_line.Append(R"(","bytes":)");
    m_line.AppendNumber(count);
    if (extras.arrival) {
        m_line.Append(R"(,"reads":)");
        m_line.AppendNumber(extras.arrival->reads);
        m_line.Append(extras.arrival->complete ? R"(,"complete":true)" : R"(,"complete":false)");
    }
    m_line.Append(R"(,"first":")");
    const std::size_t headEnd = m_line.Size();
    bool replaced = false;
    const EncodedTexts texts =
        AppendTexts(parts, [&replaced](std::u16string_view units, char* out) {
            return WriteJsonText(units, out, replaced);
        });
    const std::size_t tailAt = m_line.Size();
    // A lone surrogate stands as U+FFFD in the strings; the exact units of the display text, the
    // first text, its colon and the second text, follow them then.
    if (replaced) {
        m_line.Append(R"(","text_units":")");
        m_line.AppendEncoded(parts.first, WriteUnitsHex);
        m_line.Append("003a");
        m_line.AppendEncoded(parts.second, WriteUnitsHex);
    }
    m_line.Append(parts.secondEnded ? R"(","second_ended":true,"after_end":)"
                                    : R"(","second_ended":false,"after_end":)");
    m_line.AppendNumber(parts.afterEnd);
    if (extras.notes) {
        m_line.Append(R"(,"notes":)");
        AppendJsonNotes(m_line, *extras.notes);
    }
    // The bytes, as long as the texts, are written from storage of their own between the end of
    // the line's first part and its close.
    if (extras.bytes) {
        m_line.Append(R"(,"hex":")");
        m_bytes.AppendMade(2 * extras.count, extras.bytes, extras.count, WriteBytesHex);
    }
    const std::size_t closeAt = m_line.Size();
    m_line.Append(extras.bytes ? "\"}\n" : "}\n");
    const std::string_view line(m_line.Data(), m_line.Size());
    const std::string_view first = line.substr(texts.firstAt, texts.firstEnd - texts.firstAt);
    const std::string_view second = line.substr(texts.secondAt, texts.secondEnd - texts.secondAt);
    SetPieces({line.substr(0, headEnd), first, R"(","second":")", second, R"(","text":")", first,
               ":", second, line.substr(tailAt, closeAt - tailAt),
               std::string_view(m_bytes.Data(), m_bytes.Size()), line.substr(closeAt)});
}
