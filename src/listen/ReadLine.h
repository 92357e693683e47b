#pragma once
// The line of one read, plain or JSON. A read's texts can be 100000 code units long and stand up
// to three times in its line, so each text is encoded once, into storage kept from read to read,
// and the line is a list of pieces to be written together (writev) rather than copied into one.
// Standard library only: the fuzz target and the tests take it alone.

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string_view>

#include "listen/EventTime.h"
#include "listen/LineBuffer.h"
#include "listen/RecordFramer.h"
#include "listen/RecordTexts.h"

class NoteSet;

// What a read's line shows besides its texts, when asked for.
struct ReadExtras {
    // The read's notes (see RecordNotes), in JSON; nullptr: none asked for.
    const NoteSet* notes = nullptr;
    // The read's bytes: a hex dump after the plain line, "hex" in JSON; nullptr: not shown.
    const unsigned char* bytes = nullptr;
    std::size_t count = 0;
    // How a framed record arrived: the JSON object is then a "record" with "reads" and
    // "complete"; nullptr: the line is of a read.
    const Arrival* arrival = nullptr;
};

class ReadLine {
public:
    static constexpr std::size_t kMostPieces = 11;

    // The display text (first text, a colon, second text) as a plain line, with its line feed;
    // with the read's bytes, their hex dump after it.
    void MakePlain(const ReceivedParts& parts, const ReadExtras& extras = {});
    // A JSON "read" object (a "record" one, with how it arrived, for a framed record) with its
    // line feed: the time, the peer, the byte count, the two texts and the display text (each
    // lone surrogate as U+FFFD), the display text's exact code units in hex when it holds a lone
    // surrogate, where the second text ended, and what `extras` asks for:
    // "notes", a list of their names, and "hex", the read's bytes in hexadecimal.
    void MakeJson(EventTime time, std::string_view peer, std::size_t count,
                  const ReceivedParts& parts, const ReadExtras& extras = {});

    // The pieces of the line made last, in order; valid until the next Make.
    std::span<const std::string_view> Pieces() const { return {m_pieces.data(), m_pieceCount}; }

private:
    // Where the encodings of the two texts stand in m_line.
    struct EncodedTexts {
        std::size_t firstAt = 0;
        std::size_t firstEnd = 0;
        std::size_t secondAt = 0;
        std::size_t secondEnd = 0;
    };
    // Encodes the two texts with `write`, as LineBuffer::AppendEncoded does.
    template <typename Write>
    EncodedTexts AppendTexts(const ReceivedParts& parts, Write write);
    void SetPieces(std::initializer_list<std::string_view> pieces);

    LineBuffer m_line;
    // The read's bytes as hex dump or hexadecimal, kept apart from the line so that its size
    // is known before the line is put together.
    LineBuffer m_bytes;
    std::array<std::string_view, kMostPieces> m_pieces;
    std::size_t m_pieceCount = 0;
};
