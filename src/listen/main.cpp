// tarnwick-listen: the server of the window program, run from a terminal or a script. See
// kListenUsage for what it does; the window program's classes do the listening and the reading.

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <string>

#include "listen/ClientCommand.h"
#include "listen/CommandLine.h"
#include "listen/ConnectionQuestion.h"
#include "listen/DisplacedConnections.h"
#include "listen/EndSignals.h"
#include "listen/Ending.h"
#include "listen/EndpointText.h"
#include "listen/EventLoop.h"
#include "listen/EventOutput.h"
#include "listen/ListenSocket.h"
#include "listen/Listeners.h"
#include "listen/ReaderGoneWatch.h"
#include "listen/SlotReport.h"
#include "listen/Verdict.h"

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

int Run(int argc, char** argv, const ListenOptions& options) {
    EventLoop loop(argc, argv);
    EventOutput output(options.format, STDOUT_FILENO, STDERR_FILENO, options.detail,
                       options.framing.kind);
    Verdict verdict(options.expected, options.framing.Framed() ? "record" : "read");
    Ending ending(loop, verdict, options.timeout, options.connections);
    std::unique_ptr<ClientCommand> client;
    if (!options.client.empty())
        client = std::make_unique<ClientCommand>(loop, options.client,
                                                 [&ending] { ending.ClientDone(true); });
    // SIGINT and SIGTERM go to the client too, as they would reach both at a terminal.
    EndSignals signals(
        loop,
        [&ending, &client](int signal) {
            if (client) client->Signal(signal);
            ending.Signalled(signal);
        },
        [&ending] { ending.ClientDone(); });
    SlotReport report(output, ending, verdict, options.framing,
                      options.detail.notes || verdict.JudgesForm());
    DisplacedConnections displaced(loop, options.framing, [&ending] { ending.EndIfQuiet(); });
    const AcceptMode accept =
        options.accept.value_or(::isatty(STDIN_FILENO) ? AcceptMode::Ask : AcceptMode::All);
    std::unique_ptr<ConnectionQuestion> question;
    if (accept == AcceptMode::Ask)
        question =
            std::make_unique<ConnectionQuestion>(output, STDIN_FILENO, signals.WakeDescriptor());
    ListenSocket server(output, ending, report, displaced, question.get());
    Listeners listeners(server);
    // Nothing is left to read once no request waits and no connection has bytes not yet read.
    ending.SetQuietCheck([&server, &listeners, &displaced](bool slotEnding) {
        return server.Quiet(slotEnding) && !listeners.RequestWaiting() && displaced.Quiet();
    });

    if (!listeners.Start(&report, options.port, options.address)) {
        const std::string error = std::strerror(errno);
        WriteAll(STDERR_FILENO, "tarnwick-listen: cannot listen on " + listeners.FailedEndpoint() +
                                    ": " + error + "\n");
        return kStatusCannotListen;
    }
    for (const sockaddr_storage& local : listeners.Addresses())
        if (!output.Listening(AddressText(local), PortOf(local))) ending.OutputGone();
    // A reader that left ends the program also while nothing is written.
    auto readerGone = std::make_unique<ReaderGoneWatch>(loop, STDOUT_FILENO, [&output, &ending] {
        output.ReaderLeft();
        ending.OutputGone();
    });
    ending.Start();
    if (client && !client->Start(PortOf(listeners.Addresses().front()))) ending.ClientDone(true);
    loop.Run();
    readerGone.reset();
    // A client still running when the program ends (at the timeout, say) is ended with it.
    if (client) {
        if (const int signal = EndSignals::Arrived(); signal != 0) {
            client->Signal(signal);
        } else {
            client->Stop();
        }
        verdict.Client(client->End());
    }
    if (ending.Why() == Ending::Cause::StillSending) verdict.CutOff();

    // However it ended: the record begun, and what displaced clients sent, are written and
    // counted.
    report.FinishAtEnd();
    displaced.ReadQueued();
    for (const DisplacedConnections::Count& count : displaced.Counts()) {
        output.Unread(count.peer, count.bytes, count.records);
        verdict.Unread(count.bytes, count.records);
    }
    output.Summary(EndSignals::Arrived() == 0);
    if (EndSignals::Arrived() != 0) EndSignals::DieOf(EndSignals::Arrived());
    // A reader that left is the usual end of a pipe and goes unmentioned, with the status of any
    // other end; any other failure, such as a full disk, is said, with a status of its own.
    if (const int error = output.OutputError(); error != 0 && error != EPIPE && error != EINTR) {
        WriteAll(STDERR_FILENO, std::string("tarnwick-listen: cannot write standard output: ") +
                                    std::strerror(error) + "\n");
        return kStatusCannotWrite;
    }
    if (verdict.Passes()) return kStatusMet;
    if (const std::string when = ending.When(); !when.empty())
        for (const std::string& reason : verdict.Reasons(when))
            WriteAll(STDERR_FILENO, "tarnwick-listen: " + reason + "\n");
    return kStatusNotMet;
}

// What the command line asks for, and its status; an ending signal that came meanwhile ends the
// program by itself instead.
int Answer(int argc, char** argv) {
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

}  // namespace

int main(int argc, char** argv) {
    EndSignals::NoteFromNowOn();
    const int status = Answer(argc, argv);
    if (const int signal = EndSignals::Arrived(); signal != 0) EndSignals::DieOf(signal);
    return status;
}
