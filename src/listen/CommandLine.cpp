#include "listen/CommandLine.h"

#include <arpa/inet.h>

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>
#include <QStringDecoder>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string_view>

namespace {

// The longest timeout, some 31 years: longer than anyone waits for a client, and well inside
// what the clocks hold in milliseconds.
constexpr double kMostSeconds = 1e9;

// The whole of `text` as a number, written without sign or spaces: stricter than
// QString::toUInt and toDouble, which take spaces around it and a sign before it.
template <typename Number>
bool ReadWhole(std::string_view text, Number& number) {
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, number);
    return !text.empty() && error == std::errc() && stop == end;
}

// Reads the value of one option into `options`; an empty text when it is good, else what is
// wrong with it.
using ValueReader = std::string (*)(std::string_view value, ListenOptions& options);

std::string ReadAddress(std::string_view value, ListenOptions& options) {
    // IPv4: four decimal numbers from 0 to 255 joined by dots, each without a leading zero, as
    // the C library's inet_pton reads them: a shorter form or an octal one, which the socket
    // layer would also take, is most likely a typing error. IPv6: inet_pton's forms too. Of
    // names, only localhost, which the program resolves itself to both loopback addresses.
    const std::string text(value);
    in_addr parsed{};
    in6_addr parsed6{};
    const bool ipv6 = ::inet_pton(AF_INET6, text.c_str(), &parsed6) == 1;
    if (text != "localhost" && !ipv6 && ::inet_pton(AF_INET, text.c_str(), &parsed) != 1)
        return text +
               " is not a dotted IPv4 address such as 127.0.0.1, an IPv6 address such as ::1, "
               "or localhost";
    // An IPv6 socket here takes IPv6 alone, so an IPv4 address in IPv6 form names nothing it
    // could listen on.
    if (ipv6 && IN6_IS_ADDR_V4MAPPED(&parsed6))
        return text + " is an IPv4 address written as IPv6: give it in dotted form";
    options.address = text;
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

// A whole number from 1 up of `what`, into `count`.
std::string ReadCountOf(std::string_view value, std::string_view what,
                        std::optional<std::uint64_t>& count) {
    std::uint64_t number = 0;
    if (!ReadWhole(value, number) || number == 0)
        return std::string(value) + " is not a whole number of " + std::string(what) + " from 1 up";
    count = number;
    return {};
}

std::string ReadCount(std::string_view value, ListenOptions& options) {
    return ReadCountOf(value, "reads", options.expected.count);
}

std::string ReadExactly(std::string_view value, ListenOptions& options) {
    std::uint64_t number = 0;
    if (!ReadWhole(value, number))
        return std::string(value) + " is not a whole number of records from 0 up";
    options.expected.exactly = number;
    return {};
}

// One record a line, as a plain line writes its text; a line end of CR LF is taken as LF, and
// the line end of the last line may be left out.
std::string ReadExpectRecords(std::string_view value, ListenOptions& options) {
    const std::string name(value);
    std::ifstream file(name, std::ios::binary);
    if (!file) return "cannot read " + name + ": " + std::strerror(errno);
    const std::string contents{std::istreambuf_iterator<char>(file), {}};
    if (file.bad()) return "cannot read " + name + ": " + std::strerror(errno);
    std::vector<std::string> records;
    std::istringstream lines(contents);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        records.push_back(std::move(line));
    }
    options.expected.records = std::move(records);
    options.expected.recordsFile = name;
    return {};
}

std::string ReadExpect(std::string_view value, ListenOptions& options) {
    // Strict UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF, no sequence cut
    // short); a byte-order mark at the start is a character of the text like any other.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless |
                                                       QStringConverter::Flag::ConvertInitialBom);
    const QString text = decoder.decode(QByteArrayView(value.data(), value.size()));
    if (decoder.hasError()) return "the text is not valid UTF-8";
    options.expected.expect = std::u16string(reinterpret_cast<const char16_t*>(text.utf16()),
                                             static_cast<std::size_t>(text.size()));
    return {};
}

std::string ReadTimeout(std::string_view value, ListenOptions& options) {
    double seconds = 0;
    if (!ReadWhole(value, seconds) || !std::isfinite(seconds) || seconds < 0 ||
        seconds > kMostSeconds)
        return std::string(value) + " is not a number of seconds from 0 to 1000000000";
    options.timeout = std::chrono::milliseconds(std::llround(seconds * 1000));
    return {};
}

std::string ReadFraming(std::string_view value, ListenOptions& options) {
    constexpr std::string_view kFixed = "fixed:";
    if (value == "read") {
        options.framing = {};
    } else if (value == "layout") {
        options.framing = {FramingKind::Layout, 0};
    } else if (value.starts_with(kFixed)) {
        std::size_t size = 0;
        if (!ReadWhole(value.substr(kFixed.size()), size) || size == 0 || size > kLargestRecord)
            return std::string(value) + " does not give a record size from 1 to 1048576 bytes";
        options.framing = {FramingKind::Fixed, size};
    } else {
        return std::string(value) + " is none of read, layout and fixed:N";
    }
    return {};
}

std::string ReadConnections(std::string_view value, ListenOptions& options) {
    return ReadCountOf(value, "connections", options.connections);
}

std::string SetJson(std::string_view, ListenOptions& options) {
    options.format = OutputFormat::Json;
    return {};
}

std::string SetHex(std::string_view, ListenOptions& options) {
    options.detail.hex = true;
    return {};
}

std::string SetDiagnose(std::string_view, ListenOptions& options) {
    options.detail.notes = true;
    return {};
}

std::string SetTimestamps(std::string_view, ListenOptions& options) {
    options.detail.timestamps = true;
    return {};
}

std::string SetPeers(std::string_view, ListenOptions& options) {
    options.detail.peers = true;
    return {};
}

struct Option {
    const char* name;  // without its dashes
    bool takesValue;
    ValueReader read;  // nullptr: --help and --version
};

constexpr Option kOptions[] = {
    {"address", true, ReadAddress},
    {"port", true, ReadPort},
    {"accept", true, ReadAccept},
    {"json", false, SetJson},
    {"hex", false, SetHex},
    {"diagnose", false, SetDiagnose},
    {"count", true, ReadCount},
    {"exactly", true, ReadExactly},
    {"expect", true, ReadExpect},
    {"expect-records", true, ReadExpectRecords},
    {"timeout", true, ReadTimeout},
    {"framing", true, ReadFraming},
    {"connections", true, ReadConnections},
    {"timestamps", false, SetTimestamps},
    {"peers", false, SetPeers},
    {"help", false, nullptr},
    {"version", false, nullptr},
};

const Option* Find(const QString& name) {
    for (const Option& option : kOptions)
        if (name == QLatin1StringView(option.name)) return &option;
    return nullptr;
}

// With a client to run, what is not given is what a test of the client wants: both loopback
// addresses on a free port, every connection taken, the records framed by the layout.
void RunClientDefaults(const std::vector<std::string_view>& given, ListenOptions& options) {
    const auto isGiven = [&given](std::string_view name) {
        return std::find(given.begin(), given.end(), name) != given.end();
    };
    if (!isGiven("address")) options.address = "localhost";
    if (!isGiven("port")) options.port = 0;
    if (!isGiven("accept")) options.accept = AcceptMode::All;
    if (!isGiven("framing")) options.framing = {FramingKind::Layout, 0};
    options.expected.endWithClient = true;
}

CommandLine Refused(std::string problem) {
    CommandLine line;
    line.action = CommandLine::Action::Refuse;
    line.problem = std::move(problem);
    return line;
}

}  // namespace

// QCommandLineParser knows the options, which of them take a value, and splits an option from
// its value after an equals sign; it finds an unknown option, a value after a flag and a value
// missing. It is given one argument at a time, since it reads a whole line before it says
// anything, and this program answers at the first argument that settles it: --help or --version
// at once, whatever follows, and a bad option or value by its own name before any later one. By
// hand, before the parser sees an argument: "--" ends the options, and what follows is the
// client's command, however it looks; "-h" stands for --help; an argument without a dash is
// refused (the parser would keep it as positional); and "-" and any other argument with one dash
// name no option here (the parser would take "-" as positional and "-port" as -p -o -r -t). A
// value is taken from the argument's own bytes, which a QString would not keep when they are not
// UTF-8, and is the next argument whatever it is.
CommandLine ParseCommandLine(int argc, const char* const* argv) {
    QCommandLineParser parser;
    for (const Option& option : kOptions) {
        const QString name = QString::fromLatin1(option.name);
        parser.addOption(option.takesValue
                             ? QCommandLineOption(name, QString(), QStringLiteral("value"))
                             : QCommandLineOption(name));
    }
    CommandLine line;
    std::vector<std::string_view> given;
    for (int i = 1; i < argc; ++i) {
        if (argv[i] == std::string_view("--")) {
            if (i + 1 >= argc)
                return Refused("--: needs the command of the client to run after it");
            line.options.client.assign(argv + i + 1, argv + argc);
            RunClientDefaults(given, line.options);
            return line;
        }
        const std::string_view argument = argv[i] == std::string_view("-h") ? "--help" : argv[i];
        const std::size_t equals = argument.find('=');
        const std::string_view name = argument.substr(0, equals);
        if (!argument.starts_with("-"))
            return Refused(std::string(argument) +
                           ": the program takes no arguments, only options");
        if (!argument.starts_with("--") || name == "--")
            return Refused(std::string(name) + ": no such option");
        const bool parsed = parser.parse({QString(), QString::fromUtf8(argument)});
        if (!parser.unknownOptionNames().isEmpty())
            return Refused(std::string(name) + ": no such option");
        const Option& option = *Find(parser.optionNames().constFirst());
        std::string_view value;
        if (!parsed) {
            // The parser refuses a value after a flag, or misses the value of an option that takes
            // one; only the second can still come, in the next argument.
            if (equals != std::string_view::npos)
                return Refused(std::string(name) + ": takes no value");
            if (i + 1 >= argc) return Refused(std::string(name) + ": needs a value");
            value = argv[++i];
        } else if (option.takesValue) {
            value = argument.substr(equals + 1);
        }
        if (!option.read) {
            // --help and --version answer at once, whatever else the line says.
            line.action = std::string_view(option.name) == "help" ? CommandLine::Action::Help
                                                                  : CommandLine::Action::Version;
            return line;
        }
        if (std::string problem = option.read(value, line.options); !problem.empty())
            return Refused(std::string(name) + ": " + problem);
        given.push_back(option.name);
    }
    return line;
}

const char kListenUsage[] = R"(Usage: tarnwick-listen [OPTION]...
  or:  tarnwick-listen [OPTION]... -- CLIENT [ARGUMENT]...
Stand in for a TCP server while a client program is tested, without a window: listen on an
address and port, take each client that connects into the one client slot, and write each
read from it as a line. Each read is a record of two UTF-16LE texts, the first in bytes 0-39 and
the second from byte 40, each ended by a NUL code unit (two zero bytes at an even offset); the
line is first:second. TCP does not keep a client's writes apart: two records written together
often come as one read, which shows only the first, and one record written in pieces as
several; --framing=layout writes the records the client wrote. Nothing is ever sent to a client.

With a client after --, run it and give the verdict, as a CI step does: listen on localhost
(127.0.0.1 and ::1) on a free port, unless --address or --port say otherwise; start CLIENT with
each {port} in its arguments replaced by that port, and TARNWICK_PORT set to it in its
environment, its standard output going to standard error; take every connection; frame the
records by their layout, unless --framing says otherwise; and once the client has exited, take
what its connections had sent (for at most a second more) and end. The status is 0 only when
the client exited with 0, every record came without notes, no displaced client sent anything
that was not shown, and --expect-records, --exactly, --count and --expect got what they expect;
else 1, with the first difference and the counts on standard error. At --timeout the client is
killed, with whatever it started; SIGINT and SIGTERM go to it too.
  tarnwick-listen --expect-records expected.txt --timeout 30 -- ./my-client localhost {port}

  --address ADDR     address to listen on: dotted IPv4 or IPv6 (default 127.0.0.1; 0.0.0.0 or
                     :: for every interface of that family), or localhost for both 127.0.0.1
                     and ::1 on one port, feeding the one client slot
  --port PORT        port from 1 to 65535, or 0 for a free one (default 6802)
  --accept=ask|all   ask on standard error before taking each connection, reading the answer
                     (y, yes or an empty line takes it; n, no or the end of input refuses it)
                     from standard input, or take all at once; default: ask when standard input
                     is a terminal, all otherwise
  --json             write every event as one JSON object a line on standard output
  --hex              after each read's line, its bytes as xxd shows them, byte 40 (where the
                     second text starts) beginning a line of its own; with --json, "hex" in
                     each read's object, two lowercase hex digits a byte
  --diagnose         note what keeps each read from being one well-formed record, on standard
                     error after its line (with --json, "notes" in its object), and write a
                     summary of the reads and their notes at the end
  --framing=MODE     what a record is: read (the default), each read, as the window shows
                     them; layout, the 40-byte first field and the second text up to and
                     including its NUL code unit, put together across reads and taken apart
                     within one; fixed:N, every N bytes (1 to 1048576). What is left when a
                     connection ends is written as an incomplete record. With --json, framed
                     records are "record" objects with "reads" and "complete"
  --count N          end with status 0 once N reads (records, with framing) have been written
  --exactly N        expect exactly N reads (records, with framing), each without notes:
                     judged when the program ends, which then names the first one too many
  --expect TEXT      end with status 0 at the first read (record) whose text is TEXT
  --expect-records FILE
                     expect exactly the records of FILE, one a line as a plain line writes
                     its text, escapes included, in order, each without notes: judged when
                     the program ends, which then names the first difference
  --connections N    end once N connections have been closed by their clients and everything
                     they sent has been written
  --timeout SECONDS  end after SECONDS
  --timestamps       plain output: start each line of an event with its time, UTC in ISO 8601
                     with microseconds (2026-06-18T05:30:14.012345Z), and a space
  --peers            plain output: start each read's line with its client, ADDR:PORT, and a
                     space (after the time)
  -h, --help         show this help and end
  --version          show the version and end

Once listening, "listening on ADDR:PORT" (the real port) goes to standard error, a line for
each address (localhost: 127.0.0.1, then ::1, unless this host has no IPv6); with --json,
{"event":"listening","time":T,"address":ADDR,"port":PORT} is the first line on standard output,
and the next for ::1. An IPv6 address and port is written [ADDR]:PORT, peers' too.
Plain output: one line a read on standard output, in UTF-8, with \\ for a backslash, \n \r \t,
\xNN for other controls and DEL, and \u{xxxx} for lone surrogates, U+0085, U+2028 and U+2029;
connection events go to standard error. JSON output: every object has "time" right after
"event", Unix time in seconds with six decimals (a number); "read" objects with peer, bytes,
first, second, text (lone surrogates as U+FFFD), text_units (only with a lone surrogate: the
text's exact code units, four hex digits each), second_ended and after_end; with framing,
"record" objects with the same and reads (how many reads the record came in) and complete
(false for the bytes left at a connection's end); "request", "accepted", "refused" and
"closed" objects with peer; "displaced" with peer and unread; at the end, "unread" with peer,
bytes and records ("reads" without framing) for each displaced client that sent more.
An event's time is when it happened: a read's or record's, when its bytes were read (a record
in several reads: its last), however much later its line is written.

The notes of --diagnose, by their names: odd_length (an odd number of bytes), first_ran_on (no
NUL code unit in bytes 0-39), second_not_ended (no NUL code unit after the second text),
bytes_after_end (bytes after the second text's NUL), short_read (fewer than 40 bytes),
looks_like_utf8 (UTF-8 or ASCII text rather than UTF-16LE), looks_like_utf16be (most units have
their zero byte first), byte_order_mark (a text starts with one), larger_than_read (a read of
100000 bytes whose second text goes on: the record is larger than a read), incomplete (with
framing: the connection ended before the record was whole). The summary, "summary: N reads, B
bytes, C without notes; odd_length N, ..." on standard error ("records" with framing), is with
--json also the last object: {"event":"summary","time":T,"reads":N,"bytes":B,
"reads_without_notes":C,"notes":{...}} ("records" and "records_without_notes" with framing).
See tarnwick-listen(1) for how each note is judged.

A new connection takes the client slot: what the connection before had received when the
request came is read and written first, as that connection's (and its end, when its client has
closed it); it then stays open but nothing of it is shown again. What it sends later is read
and counted: "displaced PEER, N bytes unread" gives the bytes that had come but were not read
then, and at the end "unread PEER, B bytes, R records sent after it left the client slot" (the
"unread" object in JSON) everything it sent after it left, which fails the run: parallel test
workers each start a listener of their own. A refused connection is closed unread and the slot
stays as it was. Whatever ends the program, the bytes of a record not yet whole are written as
an incomplete record and counted.

Exit status: 0 when the run gave what was expected: --count or --expect met, --exactly or
--expect-records got exactly their records, each without notes, or nothing was expected; no
displaced client sent bytes that were not shown; and a client after -- exited with 0. 1 when
not, with lines on standard error that say what was expected and what came (not after a reader
of standard output left): also when the client exited with another status, was killed by a
signal, could not be started or still ran at the timeout, and when bytes still came a second
after the client was done. 2 for a bad option or a FILE it cannot read; 3 when it cannot listen;
4 when standard output cannot be written (a full disk, say; a reader that left, seen also while
nothing is written, ends the program as any other end). The program ends when --count or
--expect is met (unless a verdict waits for the end), at the timeout, after --connections, when
the client is done, or when standard output closes. SIGINT and SIGTERM end it at once, by that
signal, once the record begun and the summary are written. SIGUSR1 says the client is done, at
any time: the program takes what the connections had received by then and ends once none has
anything left to read and no request waits (the client may keep its connection open), at most a
second later.
)";
