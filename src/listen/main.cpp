// tarnwick-listen: the server of the window program, run from a terminal or a script. See
// kListenUsage for what it does; the window program's classes do the listening and the reading.

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <string>

#include "listen/CommandLine.h"
#include "listen/Ending.h"
#include "listen/EventOutput.h"
#include "listen/Session.h"

namespace {

bool IsOpen(int fd) {
    return ::fcntl(fd, F_GETFD) >= 0;
}

// A closed standard descriptor is given something in its place, so that no socket takes its
// number and receives what was meant for it: standard input and error /dev/null, standard
// output a pipe that no one reads, which ends the program at its first line as a reader that
// left does.
void FillClosedStandardDescriptors() {
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (IsOpen(fd)) continue;
        int stand = -1;
        if (fd == STDOUT_FILENO) {
            int ends[2];
            if (::pipe(ends) != 0) continue;
            ::close(ends[0]);
            stand = ends[1];
        } else {
            stand = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        }
        if (stand >= 0 && stand != fd) {
            ::dup2(stand, fd);
            ::close(stand);
        }
    }
}

std::uint16_t ListeningPort(int listener) {
    sockaddr_in local{};
    socklen_t length = sizeof local;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&local), &length);
    return ntohs(local.sin_port);
}

int Run(int argc, char** argv, const ListenOptions& options) {
    EventLoop loop(argc, argv);
    EventOutput output(options.format, STDOUT_FILENO, STDERR_FILENO, options.detail,
                       options.framing.kind);
    Ending ending(loop, options);
    EndSignals signals(
        loop, [&ending](int signal) { ending.Signalled(signal); },
        [&ending] { ending.ClientDone(); });
    SlotReport report(output, ending, options.framing);
    const AcceptMode accept =
        options.accept.value_or(::isatty(STDIN_FILENO) ? AcceptMode::Ask : AcceptMode::All);
    std::unique_ptr<ConnectionQuestion> question;
    if (accept == AcceptMode::Ask)
        question =
            std::make_unique<ConnectionQuestion>(output, STDIN_FILENO, signals.WakeDescriptor());
    ListenSocket server(output, ending, report, question.get());
    ending.SetQuietCheck([&server](bool slotEnding) { return server.Quiet(slotEnding); });

    if (server.StartServer(&report, options.port, options.address) != StartOutcome::Listening) {
        const std::string error = std::strerror(errno);
        WriteAll(STDERR_FILENO, "tarnwick-listen: cannot listen on " + options.address + ":" +
                                    std::to_string(options.port) + ": " + error + "\n");
        return kStatusCannotListen;
    }
    if (!output.Listening(options.address, ListeningPort(server.Descriptor()))) ending.OutputGone();
    ending.Start();
    const int status = loop.Run();
    output.Summary(ending.Signal() == 0);
    if (const std::string reason = ending.UnmetReason(); !reason.empty())
        WriteAll(STDERR_FILENO, "tarnwick-listen: " + reason + "\n");
    if (ending.Signal() != 0) EndSignals::DieOf(ending.Signal());
    // A reader that left is the usual end of a pipe and goes unmentioned, with the status of any
    // other end; any other failure, such as a full disk, is said, with a status of its own.
    if (const int error = output.OutputError(); error != 0 && error != EPIPE && error != EINTR) {
        WriteAll(STDERR_FILENO, std::string("tarnwick-listen: cannot write standard output: ") +
                                    std::strerror(error) + "\n");
        return kStatusCannotWrite;
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    const CommandLine line = ParseCommandLine(argc, argv);
    switch (line.action) {
        case CommandLine::Action::Help:
            WriteAll(STDOUT_FILENO, kListenUsage);
            return 0;
        case CommandLine::Action::Version:
            WriteAll(STDOUT_FILENO, "tarnwick-listen " TARNWICK_VERSION "\n");
            return 0;
        case CommandLine::Action::Refuse:
            WriteAll(STDERR_FILENO,
                     "tarnwick-listen: " + line.problem + " (see tarnwick-listen --help)\n");
            return kStatusBadOption;
        case CommandLine::Action::Run:
            break;
    }
    // A reader gone is seen as a failed write, not as a signal that ends the program unasked.
    std::signal(SIGPIPE, SIG_IGN);
    FillClosedStandardDescriptors();
    return Run(argc, argv, line.options);
}
