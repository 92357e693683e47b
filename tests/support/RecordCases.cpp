/*
 * Parses a line-based text table into checked RecordCase values, and encodes UTF-16 code units as
 * UTF-8. The loader walks the file once: a "case" line opens a record and the key lines after it
 * fill that record in. Helpers that can meet bad input return false, and the loader turns that
 * into an exception carrying the path and line. A case is checked for completeness only when the
 * next one starts or the file ends, so the set of keys seen belongs to the case still open.
 */
#include "support/RecordCases.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <set>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace {

class CaseFileError : public std::runtime_error {
public:
    CaseFileError(const std::string& path, int line, const std::string& what)
        : std::runtime_error(path + ":" + std::to_string(line) + ": " + what) {}
};

// Reads a whole number of `digits` in `base`; false for anything else.
bool ReadNumber(std::string_view digits, int base, std::size_t& number) {
    if (digits.empty()) return false;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), number, base);
    // The whole text must be used up: from_chars stops at the first character it cannot take, so
    // "12x" yields 12 but leaves `end` short. A value too large for size_t sets `error`.
    return error == std::errc() && end == digits.data() + digits.size();
}

// The pieces are views into `text`, whose storage must outlive them. Empty pieces are dropped, so
// "a,,b" gives a and b, and doubled spaces between byte tokens do no harm.
std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    while (!text.empty()) {
        const std::size_t at = text.find(separator);
        const std::string_view piece = text.substr(0, at);
        if (!piece.empty()) pieces.push_back(piece);
        if (at == std::string_view::npos) break;
        text.remove_prefix(at + 1);
    }
    return pieces;
}

// One token of a bytes line: hex digits, two a byte, and perhaps "*N".
bool AppendHexToken(std::string_view token, std::vector<unsigned char>& bytes) {
    // Stays 1 when the token has no star. "00FF*2" appends 00 FF 00 FF, while a count of zero is
    // refused.
    std::size_t times = 1;
    if (const std::size_t star = token.find('*'); star != std::string_view::npos) {
        if (!ReadNumber(token.substr(star + 1), 10, times) || times == 0) return false;
        token = token.substr(0, star);
    }
    if (token.empty() || token.size() % 2 != 0) return false;
    // Gathered apart from `bytes`, so a token with a bad digit appends nothing, and the repeat
    // below copies from a vector that is not growing.
    std::vector<unsigned char> once;
    for (std::size_t at = 0; at < token.size(); at += 2) {
        std::size_t byte = 0;
        if (!ReadNumber(token.substr(at, 2), 16, byte)) return false;
        once.push_back(static_cast<unsigned char>(byte));
    }
    for (std::size_t i = 0; i < times; ++i) bytes.insert(bytes.end(), once.begin(), once.end());
    return true;
}

// Appends the code units of the UTF-8 character at the start of `text`, and takes it off.
bool TakeCharacter(std::string_view& text, std::u16string& units) {
    // `text` must not be empty here; ReadDisplay checks that before calling.
    const auto lead = static_cast<unsigned char>(text[0]);
    // A stray continuation byte such as 0x9F gets length 2 here and is turned away by the range
    // test on the next line.
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    if (length > text.size() || (lead >= 0x80 && lead < 0xC2) || lead > 0xF4) return false;
    // The shift keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three, 0x07
    // for four.
    char32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[i]);
        if ((next & 0xC0) != 0x80) return false;
        code = code << 6 | (next & 0x3F);
    }
    text.remove_prefix(length);
    if (code < 0x10000) {
        units.push_back(static_cast<char16_t>(code));
    } else {
        // Above U+FFFF a surrogate pair is needed. U+1F600 leaves 0xF600, whose upper bits give
        // D83D and whose low ten bits give DE00.
        units.push_back(static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)));
        units.push_back(static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
    }
    return true;
}

// Reads a display text up to the end of `text` or up to "\)", which it leaves in place.
bool ReadDisplay(std::string_view& text, std::u16string& units) {
    while (!text.empty()) {
        if (text[0] != '\\') {
            if (!TakeCharacter(text, units)) return false;
            continue;
        }
        if (text.size() < 2) return false;
        const char escape = text[1];
        // Returns before the escape is taken off, so the caller can tell a closed group from the
        // end of the text.
        if (escape == ')') return true;
        text.remove_prefix(2);
        if (escape == '\\') {
            units.push_back(u'\\');
        } else if (escape == 'u') {
            const std::size_t close = text.find('}');
            std::size_t unit = 0;
            if (!text.starts_with('{') || close == std::string_view::npos || close > 5 ||
                !ReadNumber(text.substr(1, close - 1), 16, unit))
                return false;
            units.push_back(static_cast<char16_t>(unit));
            text.remove_prefix(close + 1);
        } else if (escape == '(') {
            std::u16string repeated;
            // The recursion reads the group's body, so groups may nest. It also succeeds at the
            // end of the text, hence the test for the closing mark: "\(ab\)*3" gives ababab.
            if (!ReadDisplay(text, repeated) || !text.starts_with("\\)*")) return false;
            text.remove_prefix(3);
            std::size_t digits = 0;
            while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
            std::size_t times = 0;
            if (!ReadNumber(text.substr(0, digits), 10, times)) return false;
            text.remove_prefix(digits);
            for (std::size_t i = 0; i < times; ++i) units += repeated;
        } else {
            return false;
        }
    }
    return true;
}

bool IsNameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The keys a case must have, besides its name and bytes, each once.
constexpr std::string_view kKeys[] = {"end", "well_formed", "notes", "display"};

void CheckComplete(const std::string& path, const RecordCase& c,
                   const std::set<std::string>& keys) {
    if (c.bytes.empty()) throw CaseFileError(path, c.line, c.name + " has no bytes");
    for (const std::string_view key : kKeys)
        if (!keys.contains(std::string(key)))
            throw CaseFileError(path, c.line, c.name + " has no " + std::string(key));
    // An end equal to the number of bytes passes: the record then fills the whole read. "end none"
    // leaves nothing to compare.
    if (c.end && *c.end > c.bytes.size())
        throw CaseFileError(path, c.line, c.name + " ends after its bytes");
}

}  // namespace

std::string Utf8OfUnits(const std::u16string& units) {
    std::string text;
    for (std::size_t at = 0; at < units.size(); ++at) {
        char32_t code = units[at];
        const bool high = code >= 0xD800 && code <= 0xDBFF;
        // The bound is tested before the next unit is read, so a high surrogate at the very end
        // falls through to the replacement below.
        if (high && at + 1 < units.size() && units[at + 1] >= 0xDC00 && units[at + 1] <= 0xDFFF) {
            // Joins the pair and steps over its low half: D83D DE00 gives 0x10000 + 0xF400 + 0x200
            // = 0x1F600.
            code = 0x10000 + ((code - 0xD800) << 10) + (units[++at] - 0xDC00);
        } else if (code >= 0xD800 && code <= 0xDFFF) {
            code = 0xFFFD;
        }
        if (code < 0x80) {
            text += static_cast<char>(code);
        } else if (code < 0x800) {
            text += static_cast<char>(0xC0 | code >> 6);
            text += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            text += static_cast<char>(0xE0 | code >> 12);
            text += static_cast<char>(0x80 | (code >> 6 & 0x3F));
            text += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            text += static_cast<char>(0xF0 | code >> 18);
            text += static_cast<char>(0x80 | (code >> 12 & 0x3F));
            text += static_cast<char>(0x80 | (code >> 6 & 0x3F));
            text += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return text;
}

std::string RecordCasesPath() {
    return TARNWICK_RECORD_CASES;
}

std::vector<RecordCase> LoadRecordCases() {
    return LoadRecordCases(RecordCasesPath());
}

std::vector<RecordCase> LoadRecordCases(const std::string& path) {
    std::ifstream file(path);
    if (!file) throw std::runtime_error(path + ": cannot be read");
    std::vector<RecordCase> cases;
    std::set<std::string> names;
    std::set<std::string> keys;
    std::string line;
    int lineNumber = 0;
    // Always throws, so the code after a failed check can rely on what was checked. It holds
    // `lineNumber` by reference and thus reports the current line.
    const auto fail = [&](const std::string& what) { throw CaseFileError(path, lineNumber, what); };
    while (std::getline(file, line)) {
        ++lineNumber;
        // getline leaves the carriage return of a CRLF ending, which would otherwise become part
        // of the value.
        if (line.ends_with('\r')) line.pop_back();
        if (line.empty() || line.starts_with('#')) continue;
        const std::size_t space = line.find(' ');
        if (space == std::string::npos) fail("a key without a value");
        const std::string key = line.substr(0, space);
        // A view into `line`, good only until the next getline; whatever is kept must be copied.
        // It may be empty, as for "display " with nothing after the space.
        const std::string_view value = std::string_view(line).substr(space + 1);
        if (key == "case") {
            // Has to come before keys.clear(), since `keys` still describes the previous case.
            if (!cases.empty()) CheckComplete(path, cases.back(), keys);
            if (value.empty() || !std::all_of(value.begin(), value.end(), IsNameCharacter))
                fail("a case's name is letters, digits and underscores");
            if (!names.insert(std::string(value)).second) fail(std::string(value) + " twice");
            RecordCase c;
            c.name = value;
            c.line = lineNumber;
            cases.push_back(std::move(c));
            keys.clear();
            continue;
        }
        if (cases.empty()) fail(key + " before the first case");
        RecordCase& c = cases.back();
        // Only "bytes" may be repeated; its lines add up in order. It is therefore kept out of
        // `keys`, and CheckComplete looks at the bytes themselves.
        if (key != "bytes" && !keys.insert(key).second) fail(key + " twice in " + c.name);
        if (key == "bytes") {
            for (const std::string_view token : Split(value, ' '))
                if (!AppendHexToken(token, c.bytes)) fail("no bytes: " + std::string(token));
        } else if (key == "end") {
            std::size_t end = 0;
            if (value == "none") {
                c.end.reset();
            } else if (ReadNumber(value, 10, end)) {
                c.end = end;
            } else {
                fail("end is a number or none");
            }
        } else if (key == "well_formed") {
            if (value != "yes" && value != "no") fail("well_formed is yes or no");
            c.wellFormed = value == "yes";
        } else if (key == "notes") {
            // A lone "-" stands for no notes, yet the key still counts as given.
            if (value != "-")
                for (const std::string_view note : Split(value, ',')) c.notes.emplace_back(note);
        } else if (key == "display") {
            std::string_view text = value;
            // Text left over means a "\)" that closes no group, since ReadDisplay stops there and
            // reports success.
            if (!ReadDisplay(text, c.displayUnits) || !text.empty())
                fail("a display text is not written as the header says");
            c.display = Utf8OfUnits(c.displayUnits);
        } else {
            fail("no such key: " + key);
        }
    }
    if (cases.empty()) throw std::runtime_error(path + ": no cases");
    // No further "case" line follows the last case to trigger its check.
    CheckComplete(path, cases.back(), keys);
    return cases;
}
