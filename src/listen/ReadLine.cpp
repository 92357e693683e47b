#include "listen/ReadLine.h"

#include <algorithm>

#include "listen/LineEncoding.h"
#include "net/ReceivedRecord.h"

namespace {

bool IsHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool IsLowSurrogate(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

}  // namespace

CReadLine::EncodedTexts CReadLine::AppendTexts(const ReceivedParts& parts,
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

void CReadLine::SetPieces(std::initializer_list<std::string_view> pieces) {
    m_nPieces = std::min(pieces.size(), m_pieces.size());
    std::copy_n(pieces.begin(), m_nPieces, m_pieces.begin());
}

// The display text is the first text, a colon and the second text, and a surrogate pair cannot
// span the colon: so the line holds the two texts' encodings around a colon, each given from
// where it was encoded.
void CReadLine::MakePlain(const ReceivedParts& parts) {
    m_line.Clear();
    const EncodedTexts texts = AppendTexts(parts, WritePlainText);
    const std::string_view line(m_line.Data(), m_line.Size());
    SetPieces({line.substr(texts.firstAt, texts.firstEnd - texts.firstAt), ":",
               line.substr(texts.secondAt, texts.secondEnd - texts.secondAt), "\n"});
}

void CReadLine::MakeJson(std::string_view peer, std::size_t count, const ReceivedParts& parts) {
    m_line.Clear();
    m_line.Append(R"({"event":"read","peer":")");
    m_line.Append(peer);
    m_line.Append(R"(","bytes":)");
    m_line.AppendNumber(count);
    m_line.Append(R"(,"first":")");
    const std::size_t headEnd = m_line.Size();
    const EncodedTexts texts = AppendTexts(parts, WriteJsonText);
    const std::size_t tailAt = m_line.Size();
    // A lone surrogate stands as U+FFFD in the strings; the exact units of the display text, the
    // first text, its colon and the second text, follow them then.
    if (HoldsLoneSurrogate(parts.first) || HoldsLoneSurrogate(parts.second)) {
        m_line.Append(R"(","text_units":")");
        m_line.AppendEncoded(parts.first, WriteUnitsHex);
        m_line.Append("003a");
        m_line.AppendEncoded(parts.second, WriteUnitsHex);
    }
    m_line.Append(parts.secondEnded ? R"(","second_ended":true,"after_end":)"
                                    : R"(","second_ended":false,"after_end":)");
    m_line.AppendNumber(parts.afterEnd);
    m_line.Append("}\n");
    const std::string_view line(m_line.Data(), m_line.Size());
    const std::string_view first = line.substr(texts.firstAt, texts.firstEnd - texts.firstAt);
    const std::string_view second = line.substr(texts.secondAt, texts.secondEnd - texts.secondAt);
    SetPieces({line.substr(0, headEnd), first, R"(","second":")", second, R"(","text":")", first,
               ":", second, line.substr(tailAt)});
}
