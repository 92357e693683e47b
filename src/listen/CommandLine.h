#pragma once
// The terminal program's command line: its options, what --help writes, and reading them.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "listen/EventOutput.h"
#include "listen/RecordFramer.h"
#include "listen/Verdict.h"
#include "net/ServerSocket.h"

enum class AcceptMode { Ask, All };

struct ListenOptions {
    // Dotted IPv4, four decimal numbers written without leading zeros; IPv6 as inet_pton reads
    // it; or localhost.
    std::string address = "127.0.0.1";
    std::uint16_t port = kDefaultPort;
    // Unset: ask when standard input is a terminal, take all otherwise.
    std::optional<AcceptMode> accept;
    OutputFormat format = OutputFormat::Plain;
    ReadDetail detail;
    // --count, --expect, --exactly and --expect-records.
    Expectations expected;
    std::optional<std::chrono::milliseconds> timeout;
    // Each read a record (the default), or records framed from the connection's bytes.
    Framing framing;
    // End once this many connections have been closed by their clients.
    std::optional<std::uint64_t> connections;
    // The client under test and its arguments, after "--": the program runs it, ends with it,
    // and gives the verdict. Empty: the program runs no client.
    std::vector<std::string> client;
};

struct CommandLine {
    enum class Action { Run, Help, Version, Refuse } action = Action::Run;
    ListenOptions options;
    // With Refuse: one line that names the option and what is wrong with it, without the
    // program's name or a line end.
    std::string problem;
};

CommandLine ParseCommandLine(int argc, const char* const* argv);

// What --help writes. Written by hand, not made by QCommandLineParser::helpText, whose layout
// ("Options:", its own columns) is not this one.
extern const char kListenUsage[];
