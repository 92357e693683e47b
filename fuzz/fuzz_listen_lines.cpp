// The two output encoders of tarnwick-listen and the lines it makes of a read. The input is taken
// twice: as code units, any at all, for the encoders alone; and as the bytes of one read, for its
// plain line and its JSON object. Each is read back by a decoder of this file's own, which shares
// nothing with the program: the plain line must be one line of valid UTF-8 that gives back the
// code units, with escapes only where the format asks for them; the JSON must parse (RFC 8259)
// to both texts and the display text with each lone surrogate as U+FFFD and nothing else
// changed, to the exact code units of the display text in text_units when it holds a lone
// surrogate (and only then), and to the read's figures. Each way of writing unescaped runs must
// write what the portable one writes, and the JSON writer must say that it replaced a lone
// surrogate where this file's reading finds one. The read's bytes must come back from its hex dump,
// read line by line (sixteen bytes a line, byte 40 beginning one), and from the JSON object's
// "hex"; every way of counting its units and of writing its dump must give what the portable one
// gives; and its notes on the record's layout must be those of the reading above. The event's
// time, taken from the input's first bytes, must stand second in the JSON object as its seconds
// and six decimals, and in the plain form as the C library's gmtime writes that moment.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "listen/EventTime.h"
#include "listen/HexDump.h"
#include "listen/LineEncoding.h"
#include "listen/ReadLine.h"
#include "listen/RecordNotes.h"
#include "listen/RecordTexts.h"
#include "listen/UnescapedRun.h"
#include "net/ReceivedRecord.h"
#include "support/ReferenceDisplayText.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

bool IsSurrogate(char32_t point) {
    return point >= 0xD800 && point <= 0xDFFF;
}

// Strict UTF-8 to code points: no overlong forms, no encoded surrogates, nothing past U+10FFFF.
std::optional<std::u32string> Utf8Points(std::string_view bytes) {
    std::u32string points;
    for (std::size_t i = 0; i < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        std::size_t length = 1;
        char32_t point = lead;
        char32_t least = 0;
        if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4, point = lead & 0x07, least = 0x10000;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3, point = lead & 0x0F, least = 0x800;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2, point = lead & 0x1F, least = 0x80;
        } else if (lead >= 0x80) {
            return std::nullopt;
        }
        if (i + length > bytes.size()) return std::nullopt;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            if ((next & 0xC0) != 0x80) return std::nullopt;
            point = (point << 6) | (next & 0x3F);
        }
        if (point < least || point > 0x10FFFF || IsSurrogate(point)) return std::nullopt;
        points.push_back(point);
        i += length;
    }
    return points;
}

bool IsHigh(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool IsLow(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// `units` with each surrogate that is not half of a pair replaced by U+FFFD, and whether there
// was one.
std::u16string LoneReplaced(std::u16string_view units, bool* hadLone = nullptr) {
    std::u16string replaced(units);
    bool lone = false;
    for (std::size_t i = 0; i < replaced.size(); ++i) {
        if (IsHigh(replaced[i]) && i + 1 < replaced.size() && IsLow(replaced[i + 1])) {
            ++i;
        } else if (IsSurrogate(replaced[i])) {
            replaced[i] = 0xFFFD;
            lone = true;
        }
    }
    if (hadLone) *hadLone = lone;
    return replaced;
}

// Four lowercase hex digits a code unit, and nothing else.
std::u16string UnitsOfHex(std::u16string_view hex) {
    Check(hex.size() % 4 == 0);
    std::u16string units;
    for (std::size_t at = 0; at < hex.size(); at += 4) {
        unsigned value = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            const char16_t c = hex[at + k];
            const int digit = c >= u'0' && c <= u'9'   ? static_cast<int>(c - u'0')
                              : c >= u'a' && c <= u'f' ? static_cast<int>(c - u'a' + 10)
                                                       : -1;
            Check(digit >= 0);
            value = value * 16 + static_cast<unsigned>(digit);
        }
        units.push_back(static_cast<char16_t>(value));
    }
    return units;
}

void PushUnits(char32_t point, std::u16string& units) {
    if (point < 0x10000) {
        units.push_back(static_cast<char16_t>(point));
        return;
    }
    units.push_back(static_cast<char16_t>(0xD800 + ((point - 0x10000) >> 10)));
    units.push_back(static_cast<char16_t>(0xDC00 + ((point - 0x10000) & 0x3FF)));
}

// `digits` lowercase hex digits from `at`; nullopt for anything else.
std::optional<char16_t> LowerHex(const std::u32string& points, std::size_t at, std::size_t digits) {
    if (at + digits > points.size()) return std::nullopt;
    unsigned value = 0;
    for (std::size_t k = 0; k < digits; ++k) {
        const char32_t c = points[at + k];
        const int digit = c >= U'0' && c <= U'9'   ? static_cast<int>(c - U'0')
                          : c >= U'a' && c <= U'f' ? static_cast<int>(c - U'a' + 10)
                                                   : -1;
        if (digit < 0) return std::nullopt;
        value = value * 16 + static_cast<unsigned>(digit);
    }
    return static_cast<char16_t>(value);
}

// A plain line's code units, checking that it is one valid UTF-8 line and that each escape is the
// one the format gives for its unit and stands where a unit needed it.
std::u16string DecodePlain(std::string_view line) {
    const std::optional<std::u32string> points = Utf8Points(line);
    Check(points.has_value());
    std::u16string units;
    bool lastEscapedHigh = false;
    for (std::size_t i = 0; i < points->size(); ++i) {
        const char32_t point = (*points)[i];
        const bool afterEscapedHigh = lastEscapedHigh;
        lastEscapedHigh = false;
        // Nothing that a reader of lines could take for a line end, or a control, stands raw.
        Check(point >= 0x20 && point != 0x7F && point != 0x85 && point != 0x2028 &&
              point != 0x2029);
        if (point != U'\\') {
            PushUnits(point, units);
            continue;
        }
        Check(i + 1 < points->size());
        const char32_t kind = (*points)[++i];
        if (kind == U'\\' || kind == U'n' || kind == U'r' || kind == U't') {
            units.push_back(kind == U'\\'  ? u'\\'
                            : kind == U'n' ? u'\n'
                            : kind == U'r' ? u'\r'
                                           : u'\t');
        } else if (kind == U'x') {
            const std::optional<char16_t> unit = LowerHex(*points, i + 1, 2);
            Check(unit && ((*unit < 0x20 && *unit != u'\n' && *unit != u'\r' && *unit != u'\t') ||
                           *unit == 0x7F));
            units.push_back(*unit);
            i += 2;
        } else {
            Check(kind == U'u' && i + 6 < points->size() && (*points)[i + 1] == U'{' &&
                  (*points)[i + 6] == U'}');
            const std::optional<char16_t> unit = LowerHex(*points, i + 2, 4);
            Check(unit &&
                  (IsSurrogate(*unit) || *unit == 0x85 || *unit == 0x2028 || *unit == 0x2029));
            // A low half right behind an escaped high half would have been a pair, in UTF-8.
            Check(!(afterEscapedHigh && *unit >= 0xDC00 && *unit <= 0xDFFF));
            lastEscapedHigh = *unit >= 0xD800 && *unit <= 0xDBFF;
            units.push_back(*unit);
            i += 6;
        }
    }
    return units;
}

// The characters of a JSON string from `at` (just behind its opening quote) to its closing quote,
// as RFC 8259 reads them, any hex digits; `at` ends behind the closing quote.
std::u16string ParseJsonString(const std::u32string& points, std::size_t& at) {
    std::u16string units;
    while (true) {
        Check(at < points.size());
        const char32_t point = points[at++];
        Check(point >= 0x20);
        if (point == U'"') return units;
        if (point != U'\\') {
            PushUnits(point, units);
            continue;
        }
        Check(at < points.size());
        const char32_t kind = points[at++];
        const std::u32string_view simple = U"\"\\/bfnrt";
        const std::u16string_view meant = u"\"\\/\b\f\n\r\t";
        if (const std::size_t k = simple.find(kind); k != std::u32string_view::npos) {
            units.push_back(meant[k]);
            continue;
        }
        Check(kind == U'u' && at + 4 <= points.size());
        unsigned value = 0;
        for (int k = 0; k < 4; ++k) {
            const char32_t c = points[at++];
            const int digit = c >= U'0' && c <= U'9'   ? static_cast<int>(c - U'0')
                              : c >= U'a' && c <= U'f' ? static_cast<int>(c - U'a' + 10)
                              : c >= U'A' && c <= U'F' ? static_cast<int>(c - U'A' + 10)
                                                       : -1;
            Check(digit >= 0);
            value = value * 16 + static_cast<unsigned>(digit);
        }
        units.push_back(static_cast<char16_t>(value));
    }
}

// A number with a fraction, as its digits.
struct Decimal {
    std::uint64_t whole = 0;
    std::string fraction;
};

// A flat JSON object of strings, numbers without sign or exponent, and booleans, on one line
// that ends with a line feed.
using JsonValue = std::variant<std::u16string, std::uint64_t, Decimal, bool>;
std::map<std::u16string, JsonValue> ParseFlatObject(std::string_view line) {
    Check(!line.empty() && line.back() == '\n');
    const std::optional<std::u32string> points = Utf8Points(line.substr(0, line.size() - 1));
    Check(points.has_value());
    std::map<std::u16string, JsonValue> object;
    std::size_t at = 0;
    Check(at < points->size() && (*points)[at++] == U'{');
    while (true) {
        Check(at < points->size() && (*points)[at++] == U'"');
        const std::u16string key = ParseJsonString(*points, at);
        Check(at < points->size() && (*points)[at++] == U':');
        Check(at < points->size());
        if ((*points)[at] == U'"') {
            ++at;
            object[key] = ParseJsonString(*points, at);
        } else if ((*points)[at] == U't' || (*points)[at] == U'f') {
            const bool value = (*points)[at] == U't';
            const std::u32string_view word = value ? U"true" : U"false";
            Check(std::u32string_view(*points).substr(at, word.size()) == word);
            at += word.size();
            object[key] = value;
        } else {
            std::uint64_t number = 0;
            const std::size_t start = at;
            while (at < points->size() && (*points)[at] >= U'0' && (*points)[at] <= U'9')
                number = number * 10 + ((*points)[at++] - U'0');
            Check(at > start && ((*points)[start] != U'0' || at == start + 1));
            if (at < points->size() && (*points)[at] == U'.') {
                Decimal decimal{number, {}};
                while (++at < points->size() && (*points)[at] >= U'0' && (*points)[at] <= U'9')
                    decimal.fraction.push_back(static_cast<char>((*points)[at]));
                Check(!decimal.fraction.empty());
                object[key] = decimal;
            } else {
                object[key] = number;
            }
        }
        Check(at < points->size());
        const char32_t next = (*points)[at++];
        if (next == U'}') break;
        Check(next == U',');
    }
    Check(at == points->size());
    return object;
}

std::string Joined(const ReadLine& line) {
    std::string joined;
    for (const std::string_view piece : line.Pieces()) joined += piece;
    return joined;
}

template <typename Value>
Value Member(const std::map<std::u16string, JsonValue>& object, const std::u16string& key) {
    const auto found = object.find(key);
    Check(found != object.end() && std::holds_alternative<Value>(found->second));
    return std::get<Value>(found->second);
}

void CheckEncoders(std::u16string_view units) {
    std::string plain(units.size() * kMostEncodedBytesPerUnit, '\0');
    plain.resize(static_cast<std::size_t>(WritePlainText(units, plain.data()) - plain.data()));
    Check(DecodePlain(plain) == units);

    std::string json(units.size() * kMostEncodedBytesPerUnit, '\0');
    bool replaced = false;
    json.resize(
        static_cast<std::size_t>(WriteJsonText(units, json.data(), replaced) - json.data()));
    const std::optional<std::u32string> points = Utf8Points(json + "\"");
    Check(points.has_value());
    std::size_t at = 0;
    bool lone = false;
    Check(ParseJsonString(*points, at) == LoneReplaced(units, &lone) && at == points->size());
    Check(replaced == lone);

    static const std::vector<UnescapedRunWriter> writers = AvailableUnescapedRunWriters();
    std::string expected(3 * units.size(), '\0');
    const char16_t* expectedStop = units.data();
    expected.resize(static_cast<std::size_t>(
        writers.front().write(expectedStop, units.data() + units.size(), expected.data()) -
        expected.data()));
    for (const UnescapedRunWriter& writer : writers) {
        std::string written(3 * units.size(), '\0');
        const char16_t* stop = units.data();
        written.resize(static_cast<std::size_t>(
            writer.write(stop, units.data() + units.size(), written.data()) - written.data()));
        Check(written == expected && stop == expectedStop);
    }
}

// The time an input stands for: its first eight bytes as microseconds, any at all.
EventTime TimeOf(const unsigned char* bytes, std::size_t count) {
    std::int64_t microseconds = 0;
    std::memcpy(&microseconds, bytes, std::min(count, sizeof microseconds));
    return {microseconds};
}

// The moment that `time` is written as: the nearest between 1970 and the end of 9999.
std::int64_t WrittenMicroseconds(EventTime time) {
    return std::clamp<std::int64_t>(time.microseconds, 0, 253402300799999999);
}

void CheckTimes(EventTime time, const std::map<std::u16string, JsonValue>& object) {
    const std::int64_t written = WrittenMicroseconds(time);
    const Decimal json = Member<Decimal>(object, u"time");
    Check(json.whole == static_cast<std::uint64_t>(written / 1000000));
    Check(json.fraction.size() == 6 &&
          std::stoll(json.fraction) == static_cast<long long>(written % 1000000));

    char plain[kMostTimeBytes];
    const std::string_view made(plain,
                                static_cast<std::size_t>(WritePlainTime(time, plain) - plain));
    const std::time_t seconds = written / 1000000;
    std::tm parts{};
    Check(::gmtime_r(&seconds, &parts) != nullptr);
    char expected[64];
    const std::size_t date = std::strftime(expected, sizeof expected, "%Y-%m-%dT%H:%M:%S", &parts);
    std::snprintf(expected + date, sizeof expected - date, ".%06lldZ",
                  static_cast<long long>(written % 1000000));
    Check(made == expected);
}

void CheckReadLines(const unsigned char* bytes, std::size_t count) {
    const std::u16string text = FormatReceivedRecord(bytes, count);
    RecordTexts texts;
    const ReceivedParts parts = texts.Read(bytes, count);
    Check(parts.DisplayTextIs(text));
    const std::u16string first = ReferenceText(bytes, count, 0);
    const std::u16string second = ReferenceText(bytes, count, kFirstTextFieldBytes);
    Check(parts.first == first && parts.second == second);
    // Where the second text ended, read pair by pair: at a pair of zero bytes, or at an odd last
    // byte 0, which is a NUL code unit of its own.
    std::size_t nul = kFirstTextFieldBytes;
    while (nul + 1 < count && (bytes[nul] != 0 || bytes[nul + 1] != 0)) nul += 2;
    const bool pairEnded = nul + 1 < count;
    const bool ended = pairEnded || (nul + 1 == count && bytes[nul] == 0);
    Check(parts.secondEnded == ended && parts.afterEnd == (pairEnded ? count - nul - 2 : 0));

    ReadLine line;
    line.MakePlain(parts);
    const std::string plain = Joined(line);
    Check(!plain.empty() && plain.back() == '\n');
    Check(DecodePlain(std::string_view(plain).substr(0, plain.size() - 1)) == text);

    const EventTime time = TimeOf(bytes, count);
    line.MakeJson(time, "127.0.0.1:54321", count, parts);
    const std::string json = Joined(line);
    Check(json.starts_with(R"({"event":"read","time":)"));
    const auto object = ParseFlatObject(json);
    bool lone = false;
    const std::u16string shownText = LoneReplaced(text, &lone);
    Check(object.size() == (lone ? 10u : 9u));
    CheckTimes(time, object);
    if (lone) Check(UnitsOfHex(Member<std::u16string>(object, u"text_units")) == text);
    Check(Member<std::u16string>(object, u"event") == u"read");
    Check(Member<std::u16string>(object, u"peer") == u"127.0.0.1:54321");
    Check(Member<std::uint64_t>(object, u"bytes") == count);
    Check(Member<std::u16string>(object, u"first") == LoneReplaced(first));
    Check(Member<std::u16string>(object, u"second") == LoneReplaced(second));
    Check(Member<std::u16string>(object, u"text") == shownText);
    Check(Member<bool>(object, u"second_ended") == ended);
    Check(Member<std::uint64_t>(object, u"after_end") == parts.afterEnd);
}

int HexValue(char digit) {
    if (digit >= '0' && digit <= '9') return digit - '0';
    if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
    return -1;
}

// Two lowercase hex digits a byte, nothing else.
std::vector<unsigned char> BytesOfHex(std::string_view hex) {
    Check(hex.size() % 2 == 0);
    std::vector<unsigned char> bytes;
    for (std::size_t at = 0; at < hex.size(); at += 2) {
        const int high = HexValue(hex[at]);
        const int low = HexValue(hex[at + 1]);
        Check(high >= 0 && low >= 0);
        bytes.push_back(static_cast<unsigned char>(high * 16 + low));
    }
    return bytes;
}

// The bytes of a dump, read back line by line: "OOOOOOOO: ", sixteen places of two digits or two
// spaces, a space after every second place, a space, the text column, a line feed.
std::vector<unsigned char> BytesOfDump(std::string_view dump) {
    std::vector<unsigned char> bytes;
    while (!dump.empty()) {
        const std::size_t end = dump.find('\n');
        Check(end != std::string_view::npos && end >= 51);
        const std::string_view line = dump.substr(0, end);
        dump.remove_prefix(end + 1);
        const std::vector<unsigned char> offset = BytesOfHex(line.substr(0, 8));
        Check(line.substr(8, 2) == ": ");
        const std::size_t at = std::size_t{offset[0]} << 24 | std::size_t{offset[1]} << 16 |
                               std::size_t{offset[2]} << 8 | offset[3];
        Check(at == bytes.size());
        std::size_t count = 0;
        for (std::size_t place = 0; place < 16; ++place) {
            const std::string_view digits = line.substr(10 + 5 * (place / 2) + 2 * (place % 2), 2);
            if (digits == "  ") break;
            bytes.push_back(BytesOfHex(digits)[0]);
            ++count;
        }
        // A line is whole but where byte 40 begins the next one, the one it begins (which ends
        // at the next multiple of sixteen), and where the bytes end.
        Check(count == 16 || at + count == 40 || (at == 40 && count == 8) || dump.empty());
        Check(line.size() == 51 + count && line[50] == ' ');
        for (std::size_t place = 0; place < count; ++place) {
            const unsigned char byte = bytes[at + place];
            Check(line[51 + place] ==
                  (byte >= 0x20 && byte <= 0x7E ? static_cast<char>(byte) : '.'));
        }
    }
    return bytes;
}

void CheckBytes(const unsigned char* bytes, std::size_t count) {
    const std::vector<unsigned char> read(bytes, bytes + count);
    RecordTexts texts;
    const ReceivedParts parts = texts.Read(bytes, count);
    ReadLine line;
    ReadExtras extras;
    extras.bytes = bytes;
    extras.count = count;
    line.MakePlain(parts, extras);
    const std::string plain = Joined(line);
    const std::size_t lineEnd = plain.find('\n');
    Check(BytesOfDump(std::string_view(plain).substr(lineEnd + 1)) == read);
    line.MakeJson(TimeOf(bytes, count), "127.0.0.1:54321", count, parts, extras);
    const auto object = ParseFlatObject(Joined(line));
    const std::u16string hex = Member<std::u16string>(object, u"hex");
    Check(BytesOfHex(std::string(hex.begin(), hex.end())) == read);

    static const std::vector<HexWriters> writers = AvailableHexWriters();
    const std::size_t lines = count / 16;
    std::string expected(68 * lines, '\0');
    writers.front().lines(bytes, 0, lines, expected.data());
    for (const HexWriters& writer : writers) {
        std::string written(68 * lines, '\0');
        Check(writer.lines(bytes, 0, lines, written.data()) == written.data() + written.size());
        Check(written == expected);
    }
    static const std::vector<CensusTaker> takers = AvailableCensusTakers();
    for (const bool utf8 : {false, true}) {
        const ByteCensus expected = takers.front().take(bytes, count, utf8);
        for (const CensusTaker& taker : takers) Check(taker.take(bytes, count, utf8) == expected);
    }

    const NoteSet notes = DiagnoseRecord(bytes, count, parts).notes;
    bool fieldNul = false;
    for (std::size_t at = 0; at + 1 < std::min<std::size_t>(count, 40); at += 2)
        fieldNul = fieldNul || (bytes[at] == 0 && bytes[at + 1] == 0);
    Check(notes.Has(Note::OddLength) == (count % 2 == 1));
    Check(notes.Has(Note::ShortRead) == (count < 40));
    Check(notes.Has(Note::FirstRanOn) == (count > 40 && !fieldNul));
    Check(notes.Has(Note::SecondNotEnded) == (count >= 40 && !parts.secondEnded));
    Check(notes.Has(Note::BytesAfterEnd) == (parts.afterEnd > 0));
    const bool wellFormed = !notes.Has(Note::OddLength) && !notes.Has(Note::ShortRead) &&
                            !notes.Has(Note::FirstRanOn) && !notes.Has(Note::SecondNotEnded) &&
                            !notes.Has(Note::BytesAfterEnd);
    Check(!(wellFormed && notes.Has(Note::LooksLikeUtf8)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::u16string units(size / 2, u'\0');
    if (!units.empty()) std::memcpy(units.data(), data, units.size() * 2);
    CheckEncoders(units);

    // A buffer of exactly the read's size, so that AddressSanitizer sees any read beyond it.
    auto exact = std::make_unique<unsigned char[]>(size);
    if (size > 0) std::memcpy(exact.get(), data, size);
    if (size > 0) CheckReadLines(exact.get(), size);
    if (size > 0) CheckBytes(exact.get(), size);
    return 0;
}
