#include "net/RecordEncoding.h"

#include <cstdint>

#include "net/ReceivedRecord.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define TARNWICK_X86_VECTORS 1
#endif

namespace {

// The verdicts need this much evidence: a single unit of two ASCII letters, or of a zero
// byte and a letter, is a common enough CJK character in UTF-16LE.
constexpr std::size_t kLeastEncodingEvidence = 2;

bool IsTextByte(unsigned byte) {
    return (byte >= 0x20 && byte <= 0x7E) || byte == '\t' || byte == '\n' || byte == '\r';
}

// Reads bytes as UTF-8 one at a time: whether they are text so far, and how many characters of
// two bytes or more they held.
class Utf8Reader {
public:
    void Take(unsigned byte) {
        if (!m_text) return;
        if (m_pending == 0) {
            if (byte < 0x80) {
                if (byte != 0 && !IsTextByte(byte)) m_text = false;
            } else if (byte >= 0xC2 && byte <= 0xDF) {
                Expect(1, 0x80, 0xBF);
            } else if (byte >= 0xE0 && byte <= 0xEF) {
                // No overlong form (E0 80-9F), no surrogate (ED A0-BF).
                Expect(2, byte == 0xE0 ? 0xA0 : 0x80, byte == 0xED ? 0x9F : 0xBF);
            } else if (byte >= 0xF0 && byte <= 0xF4) {
                // No overlong form (F0 80-8F), nothing above U+10FFFF (F4 90-BF).
                Expect(3, byte == 0xF0 ? 0x90 : 0x80, byte == 0xF4 ? 0x8F : 0xBF);
            } else {
                m_text = false;
            }
            return;
        }
        if (byte < m_low || byte > m_high) {
            m_text = false;
            return;
        }
        m_low = 0x80;
        m_high = 0xBF;
        if (--m_pending == 0) ++m_sequences;
    }
    // Whether the reader is between characters, so that ASCII can be taken without it.
    bool Between() const { return m_pending == 0; }
    bool Text() const { return m_text; }
    std::size_t Sequences() const { return m_sequences; }

private:
    void Expect(int pending, unsigned low, unsigned high) {
        m_pending = pending;
        m_low = low;
        m_high = high;
    }

    int m_pending = 0;
    unsigned m_low = 0x80;
    unsigned m_high = 0xBF;
    bool m_text = true;
    std::size_t m_sequences = 0;
};

void CountUnit(unsigned low, unsigned high, ByteCensus& census) {
    const bool lowText = IsTextByte(low);
    const bool highText = IsTextByte(high);
    census.nonNulUnits += (low | high) != 0;
    census.littleEndianText += lowText && high == 0;
    census.bigEndianText += low == 0 && highText;
    census.asciiPairs += lowText && highText;
}

ByteCensus TakePortable(const unsigned char* bytes, std::size_t count, bool utf8) {
    ByteCensus census;
    for (std::size_t at = 0; at + 1 < count; at += 2) CountUnit(bytes[at], bytes[at + 1], census);
    if (utf8) {
        Utf8Reader reader;
        for (std::size_t at = 0; at < count && reader.Text(); ++at) reader.Take(bytes[at]);
        census.utf8Text = reader.Text();
        census.utf8Sequences = reader.Sequences();
    }
    return census;
}

#if defined(TARNWICK_X86_VECTORS)

// One bit a byte of two vectors' 64 bytes: the top bit of each.
__attribute__((target("avx2,popcnt"))) std::uint64_t Mask(__m256i low, __m256i high) {
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(low)) |
           static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(high))) << 32;
}

__attribute__((target("avx2,popcnt"))) __m256i TextBytes(__m256i bytes) {
    // Bytes from 0x80 up are negative here, so they are below 0x20.
    const __m256i printable = _mm256_and_si256(_mm256_cmpgt_epi8(bytes, _mm256_set1_epi8(0x1F)),
                                               _mm256_cmpgt_epi8(_mm256_set1_epi8(0x7F), bytes));
    const __m256i spacing =
        _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8('\t')),
                                        _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8('\n'))),
                        _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8('\r')));
    return _mm256_or_si256(printable, spacing);
}

// Sixty-four bytes at a time: each byte classed as zero or text in two vectors, the classes turned
// into bit masks, and the units counted from the masks' even (first byte) and odd (second byte)
// bits. UTF-8 is read byte by byte only in a stretch that holds a byte from 0x80 up or continues
// a character; any other stretch is text when every byte in it is zero or text.
__attribute__((target("avx2,popcnt"))) ByteCensus TakeAvx2(const unsigned char* bytes,
                                                           std::size_t count, bool utf8) {
    constexpr std::uint64_t kFirstBytes = 0x5555555555555555;
    ByteCensus census;
    Utf8Reader reader;
    bool utf8Text = utf8;
    std::size_t nulUnits = 0;
    std::size_t at = 0;
    for (; count - at >= 64; at += 64) {
        const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + at));
        const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + at + 32));
        const __m256i zero = _mm256_setzero_si256();
        const std::uint64_t zeros =
            Mask(_mm256_cmpeq_epi8(low, zero), _mm256_cmpeq_epi8(high, zero));
        const std::uint64_t text = Mask(TextBytes(low), TextBytes(high));
        const std::uint64_t firstText = text & kFirstBytes;
        const std::uint64_t secondText = text >> 1 & kFirstBytes;
        const std::uint64_t firstZero = zeros & kFirstBytes;
        const std::uint64_t secondZero = zeros >> 1 & kFirstBytes;
        census.littleEndianText +=
            static_cast<std::size_t>(__builtin_popcountll(firstText & secondZero));
        census.bigEndianText +=
            static_cast<std::size_t>(__builtin_popcountll(firstZero & secondText));
        census.asciiPairs += static_cast<std::size_t>(__builtin_popcountll(firstText & secondText));
        nulUnits += static_cast<std::size_t>(__builtin_popcountll(firstZero & secondZero));
        if (!utf8Text) continue;
        if (reader.Between() && Mask(low, high) == 0) {
            utf8Text = (zeros | text) == ~std::uint64_t{0};
        } else {
            for (std::size_t i = 0; i < 64; ++i) reader.Take(bytes[at + i]);
            utf8Text = reader.Text();
        }
    }
    census.nonNulUnits = at / 2 - nulUnits;
    for (std::size_t unit = at; unit + 1 < count; unit += 2)
        CountUnit(bytes[unit], bytes[unit + 1], census);
    if (utf8) {
        for (; at < count && utf8Text; ++at) {
            reader.Take(bytes[at]);
            utf8Text = reader.Text();
        }
        census.utf8Text = utf8Text;
        census.utf8Sequences = reader.Sequences();
    }
    return census;
}

#endif

bool NulUnitAt(const unsigned char* bytes, std::size_t at) {
    return bytes[at] == 0 && bytes[at + 1] == 0;
}

}  // namespace

std::vector<CensusTaker> AvailableCensusTakers() {
    std::vector<CensusTaker> takers{{"portable", TakePortable}};
#if defined(TARNWICK_X86_VECTORS)
    __builtin_cpu_init();  // may run while static objects are made, before the features are read
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt"))
        takers.push_back({"avx2", TakeAvx2});
#endif
    return takers;
}

ByteCensus TakeCensus(const unsigned char* bytes, std::size_t count, bool utf8) {
    static const TakeCensusFn take = AvailableCensusTakers().back().take;
    return take(bytes, count, utf8);
}

// UTF-16BE text puts its zero bytes first, so most of its units are a zero byte and then a text
// byte, which in UTF-16LE would be rare characters (U+2000, U+4E00, ...). UTF-8 or ASCII text
// holds no zero byte but its ends, so its units are mostly two text bytes; but two ASCII bytes
// are also a common CJK character (U+4E2D, "-N", is 中), so the bytes are taken for UTF-8 only
// where they are not a well-formed record in UTF-16LE besides, and read as UTF-8 text throughout.
EncodingVerdict JudgeEncoding(const unsigned char* bytes, std::size_t count, bool wellFormed) {
    const ByteCensus census = TakeCensus(bytes, count, !wellFormed);
    const std::size_t utf8Evidence = census.asciiPairs + census.utf8Sequences;
    EncodingVerdict verdict;
    verdict.utf8 = !wellFormed && census.utf8Text && utf8Evidence >= kLeastEncodingEvidence &&
                   utf8Evidence > census.littleEndianText;
    verdict.utf16Be = census.bigEndianText >= kLeastEncodingEvidence &&
                      2 * census.bigEndianText > census.nonNulUnits;
    return verdict;
}

bool IsOneWellFormedRecord(const unsigned char* bytes, std::size_t count) {
    if (count % 2 != 0 || count <= kFirstTextFieldBytes) return false;
    bool fieldEnded = false;
    for (std::size_t at = 0; at < kFirstTextFieldBytes && !fieldEnded; at += 2)
        fieldEnded = NulUnitAt(bytes, at);
    if (!fieldEnded) return false;
    std::size_t at = kFirstTextFieldBytes;
    while (at + 2 < count && !NulUnitAt(bytes, at)) at += 2;
    return at + 2 == count && NulUnitAt(bytes, at);
}

bool OneUnitRepeated(const unsigned char* bytes, std::size_t count) {
    // The majority vote: a unit that is more than half of them is the candidate left at the end.
    std::uint16_t candidate = 0;
    std::size_t lead = 0;
    std::size_t units = 0;
    for (std::size_t at = 0; at + 1 < count; at += 2) {
        const auto unit = static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
        if (unit == 0) continue;
        ++units;
        if (lead == 0) candidate = unit;
        lead += unit == candidate ? 1 : std::size_t{0} - 1;
    }
    if (lead == 0) return false;
    std::size_t repeats = 0;
    for (std::size_t at = 0; at + 1 < count; at += 2)
        repeats += (bytes[at] | bytes[at + 1] << 8) == candidate;
    return repeats >= kLeastRepeats && 2 * repeats > units;
}

RecordLook LookOfRecord(const unsigned char* bytes, std::size_t count) {
    const bool wellFormed = IsOneWellFormedRecord(bytes, count);
    const EncodingVerdict verdict = JudgeEncoding(bytes, count, wellFormed);
    if (verdict.utf8) return RecordLook::Utf8;
    if (verdict.utf16Be) return RecordLook::Utf16Be;
    if (!wellFormed && OneUnitRepeated(bytes, count)) return RecordLook::OneUnitRepeated;
    return RecordLook::Text;
}
