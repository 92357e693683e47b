/*
 * Turns the command line into a CommandLine: settings to run with, a request for help or the
 * version, or a refusal with its reason. ParseCommandLine looks each name up in kOptions, finds
 * its value after the equals sign or in the next argument, and hands it to that entry's reader,
 * which checks it and stores the result in the options. A reader answers with an empty string for
 * success, and the first problem ends the parse.
 */
#include "listen/ListenOptions.h"

#include <charconv>
#include <cmath>
#include <string_view>
#include <vector>

namespace {

// The longest timeout, some 31 years: longer than anyone waits for a client, and well inside
// what the clocks hold in milliseconds.
constexpr double kMostSeconds = 1e9;

// Succeeds only when the number takes up the whole text: 80 passes, while 80x stops early, and an
// empty text or a value too large for Number fails. from_chars skips no spaces and takes no plus
// sign, nor a minus sign for an unsigned type.
template <typename Number>
bool ReadWhole(std::string_view text, Number& number) {
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, number);
    return !text.empty() && error == std::errc() && stop == end;
}

// Four decimal numbers from 0 to 255 joined by dots, each without a leading zero: a shorter form
// or an octal one, which the socket layer would also read, is most likely a typing error.
bool IsDottedAddress(std::string_view text) {
    int parts = 0;
    while (true) {
        const std::size_t dot = text.find('.');
        // With no dot left, substr gets npos and yields the rest, so the last part is checked too;
        // 1.2.3. ends in an empty part, which ReadWhole refuses.
        const std::string_view part = text.substr(0, dot);
        unsigned value = 0;
        if (part.size() > 3 || (part.size() > 1 && part[0] == '0') || !ReadWhole(part, value) ||
            value > 255)
            return false;
        ++parts;
        if (dot == std::string_view::npos) break;
        text.remove_prefix(dot + 1);
    }
    return parts == 4;
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
std::optional<std::u16string> DecodeUtf8(std::string_view text) {
    std::u16string units;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const int length = lead < 0x80                   ? 1
                           : lead >= 0xC2 && lead < 0xE0 ? 2
                           : lead >= 0xE0 && lead < 0xF0 ? 3
                           : lead >= 0xF0 && lead < 0xF5 ? 4
                                                         : 0;
        // Zero marks a byte that cannot start a character; the size check keeps the loop below
        // from reading past the end when a sequence is cut short.
        if (length == 0 || i + length > text.size()) return std::nullopt;
        // Keeps the lead byte's payload bits: the mask is 0x1F, 0x0F or 0x07 for lengths 2, 3 and
        // 4.
        char32_t point = length == 1 ? lead : lead & (0x7F >> length);
        for (int k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return std::nullopt;
            point = point << 6 | (next & 0x3F);
        }
        // The least code point for each length, indexed by that length: E0 80 80 decodes to 0,
        // below 0x800, and is refused as overlong.
        constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
        if (point < kLeast[length] || point > 0x10FFFF || (point >= 0xD800 && point < 0xE000))
            return std::nullopt;
        if (point < 0x10000) {
            units.push_back(static_cast<char16_t>(point));
        } else {
            // For U+1F600 the difference is 0xF600: its upper ten bits, 0x3D, give 0xD83D and its
            // lower ten, 0x200, give 0xDE00.
            units.push_back(static_cast<char16_t>(0xD800 + ((point - 0x10000) >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + ((point - 0x10000) & 0x3FF)));
        }
        i += length;
    }
    return units;
}

// Reads the value of one option into `options`; an empty text when it is good, else what is
// wrong with it.
using ValueReader = std::string (*)(std::string_view value, ListenOptions& options);

std::string ReadAddress(std::string_view value, ListenOptions& options) {
    if (!IsDottedAddress(value))
        return std::string(value) + " is not a dotted IPv4 address such as 127.0.0.1";
    options.address = value;
    return {};
}

std::string ReadPort(std::string_view value, ListenOptions& options) {
    unsigned port = 0;
    if (!ReadWhole(value, port) || port > 65535)
        return std::string(value) + " is not a port from 1 to 65535, or 0 for a free one";
    options.port = static_cast<std::uint16_t>(port);
    return {};
}

std::string ReadAccept(std::string_view value, ListenOptions& options) {
    if (value == "ask") {
        options.accept = AcceptMode::Ask;
    } else if (value == "all") {
        options.accept = AcceptMode::All;
    } else {
        return std::string(value) + " is neither ask nor all";
    }
    return {};
}

std::string ReadCount(std::string_view value, ListenOptions& options) {
    std::uint64_t count = 0;
    if (!ReadWhole(value, count) || count == 0)
        return std::string(value) + " is not a whole number of reads from 1 up";
    options.count = count;
    return {};
}

std::string ReadExpect(std::string_view value, ListenOptions& options) {
    // An empty value decodes to an empty text, which still counts as set, unlike the nullopt of a
    // failed decoding.
    options.expect = DecodeUtf8(value);
    if (!options.expect) return "the text is not valid UTF-8";
    return {};
}

std::string ReadTimeout(std::string_view value, ListenOptions& options) {
    double seconds = 0;
    // from_chars also reads inf and nan for a double; nan would pass both comparisons, so isfinite
    // has to catch it.
    if (!ReadWhole(value, seconds) || !std::isfinite(seconds) || seconds < 0 ||
        seconds > kMostSeconds)
        return std::string(value) + " is not a number of seconds from 0 to 1000000000";
    // Fractions count to the millisecond: 1.5 becomes 1500, and 0.0004 rounds to 0.
    options.timeout = std::chrono::milliseconds(std::llround(seconds * 1000));
    return {};
}

// The value is empty here, as ParseCommandLine refuses one for an option that takes none.
std::string SetJson(std::string_view, ListenOptions& options) {
    options.format = OutputFormat::Json;
    return {};
}

struct OptionEntry {
    std::string_view name;
    bool takesValue;
    ValueReader read;  // nullptr: --help and --version
};

constexpr OptionEntry kOptions[] = {
    {"--address", true, ReadAddress}, {"--port", true, ReadPort},   {"--accept", true, ReadAccept},
    {"--json", false, SetJson},       {"--count", true, ReadCount}, {"--expect", true, ReadExpect},
    {"--timeout", true, ReadTimeout}, {"--help", false, nullptr},   {"--version", false, nullptr},
};

CommandLine Refused(std::string problem) {
    CommandLine line;
    line.action = CommandLine::Action::Refuse;
    line.problem = std::move(problem);
    return line;
}

}  // namespace

CommandLine ParseCommandLine(int argc, const char* const* argv) {
    CommandLine line;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        // Only the first equals sign splits, so --expect=a=b has the value a=b.
        const std::size_t equals = argument.find('=');
        const std::string_view name =
            argument == "-h" ? std::string_view("--help") : argument.substr(0, equals);
        const OptionEntry* option = nullptr;
        for (const OptionEntry& entry : kOptions)
            if (entry.name == name && name.starts_with("--")) option = &entry;
        if (!option) {
            if (argument.starts_with("-")) return Refused(std::string(name) + ": no such option");
            return Refused(std::string(argument) +
                           ": the program takes no arguments, only options");
        }
        std::string_view value;
        if (equals != std::string_view::npos) {
            if (!option->takesValue) return Refused(std::string(name) + ": takes no value");
            value = argument.substr(equals + 1);
        } else if (option->takesValue) {
            if (i + 1 >= argc) return Refused(std::string(name) + ": needs a value");
            // The next argument is taken as it is, even with dashes: --expect --json sets the
            // expected text to --json.
            value = argv[++i];
        }
        if (!option->read) {
            // --help and --version answer at once, whatever else the line says.
            line.action =
                name == "--help" ? CommandLine::Action::Help : CommandLine::Action::Version;
            return line;
        }
        // A repeated option overwrites the earlier value, so the last one counts.
        if (std::string problem = option->read(value, line.options); !problem.empty())
            return Refused(std::string(name) + ": " + problem);
    }
    return line;
}
