/*
 * Looks through the command line for a request for help or the version and writes the matching
 * text. FindTerminalQuestion picks the question; Answer gets its text from AnswerTo and turns the
 * outcome of the write into an exit status. No state is kept between calls.
 */
#include "app/TerminalQuestions.h"

namespace {

constexpr std::string_view kUsage = R"(Usage: tarnwick
Open Tarnwick's window, which stands in for a TCP server while a client program is tested:
listen on the IPv4 address and port chosen in the window, take each client that connects into
the one client slot, and show each read from it as the line first:second of two UTF-16LE texts.
Nothing is ever sent to a client. The window takes no other options: any other argument is
ignored. Only one copy runs per user at a time.

  -h, --help   show this help and end
  --version    show the version and end

tarnwick-listen is the same server without a window. See tarnwick(1).
)";

constexpr std::string_view kVersion = "tarnwick " TARNWICK_VERSION "\n";

}  // namespace

TerminalQuestion FindTerminalQuestion(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        // A null entry is passed over, since a string_view cannot be built from one.
        if (!argv[i]) continue;
        const std::string_view argument = argv[i];
        if (argument == "--help" || argument == "-h") return TerminalQuestion::Usage;
        if (argument == "--version") return TerminalQuestion::Version;
    }
    return TerminalQuestion::None;
}

std::string_view AnswerTo(TerminalQuestion question) {
    switch (question) {
        case TerminalQuestion::Usage:
            return kUsage;
        case TerminalQuestion::Version:
            return kVersion;
        case TerminalQuestion::None:
            break;
    }
    return {};
}

int Answer(TerminalQuestion question, std::FILE* out) {
    const std::string_view answer = AnswerTo(question);
    const bool written = std::fwrite(answer.data(), 1, answer.size(), out) == answer.size();
    // The flush is part of the test: a buffered stream can take the bytes and fail only when they
    // are passed on, to a full disk for example.
    return written && std::fflush(out) == 0 ? 0 : 1;
}
