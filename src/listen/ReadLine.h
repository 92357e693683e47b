#pragma once
// The line of one read, plain or JSON. A read's texts can be 100000 code units long and stand up
// to three times in its line, so each text is encoded once, into storage kept from read to read,
// and the line is a list of pieces to be written together (writev) rather than copied into one.

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include "listen/LineBuffer.h"
#include "listen/ReceivedParts.h"

class CReadLine {
public:
    static constexpr std::size_t kMostPieces = 9;

    // The display text (first text, a colon, second text) as a plain line, with its line feed.
    void MakePlain(const ReceivedParts& parts);
    // A JSON "read" object with its line feed: the peer, the byte count, the two texts and the
    // display text (each lone surrogate as U+FFFD), the display text's exact code units in hex
    // when it holds a lone surrogate, and where the second text ended.
    void MakeJson(std::string_view peer, std::size_t count, const ReceivedParts& parts);

    // The pieces of the line made last, in order; valid until the next Make.
    std::span<const std::string_view> Pieces() const { return {m_pieces.data(), m_nPieces}; }

private:
    // Where the encodings of the two texts stand in m_line.
    struct EncodedTexts {
        std::size_t firstAt = 0;
        std::size_t firstEnd = 0;
        std::size_t secondAt = 0;
        std::size_t secondEnd = 0;
    };
    EncodedTexts AppendTexts(const ReceivedParts& parts,
                             char* (*write)(std::u16string_view, char*));
    void SetPieces(std::initializer_list<std::string_view> pieces);

    CLineBuffer m_line;
    std::array<std::string_view, kMostPieces> m_pieces;
    std::size_t m_nPieces = 0;
};
