// How tarnwick-listen ends, and with which status: --count, --expect and --timeout, a bad
// command line, an address it cannot listen on, SIGINT and SIGTERM, a reader that leaves, a
// standard output it cannot write. Also what it is: its help, its version, and the libraries it
// links.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QProcess>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <string>

#include "support/ListenProcess.h"
#include "support/LoopbackClient.h"
#include "support/ReferenceDisplayText.h"

namespace {

QStringList Arguments(std::initializer_list<const char*> arguments) {
    QStringList list;
    for (const char* argument : arguments) list << QString::fromUtf8(argument);
    return list;
}

bool SendRecord(LoopbackClient& client, std::u16string_view first, std::u16string_view second) {
    return client.Send(RecordBytes(first, second));
}

// A program in plain form on a free port, with one client taken.
struct Served {
    explicit Served(QStringList more) {
        more << QStringLiteral("--port") << QStringLiteral("0") << QStringLiteral("--accept=all");
        program = std::make_unique<ListenProcess>(more);
        const std::uint16_t port = program->ListeningPort();
        if (port == 0) return;
        client = std::make_unique<LoopbackClient>(port);
        program->ErrorLine();
        program->ErrorLine();
    }
    bool Ready() const { return client && client->Connected(); }
    std::unique_ptr<ListenProcess> program;
    std::unique_ptr<LoopbackClient> client;
};

TEST(ListenEnding, CountAndExpectEndWithSuccessOnceMet) {
    // Two records are sent; each case is met by the second.
    const QStringList cases[] = {
        Arguments({"--count", "2"}),
        Arguments({"--expect", "bob:wörld", "--timeout", "60"}),
        Arguments({"--count", "5", "--expect", "bob:wörld"}),
    };
    for (const QStringList& arguments : cases) {
        SCOPED_TRACE(arguments.join(u' ').toStdString());
        Served served(arguments);
        ASSERT_TRUE(served.Ready());
        ASSERT_TRUE(SendRecord(*served.client, u"alice", u"hello"));
        EXPECT_EQ(served.program->OutputLine(), "alice:hello");
        ASSERT_TRUE(SendRecord(*served.client, u"bob", u"wörld"));
        ASSERT_TRUE(served.program->WaitForEnd());
        EXPECT_EQ(served.program->ExitStatus(), 0);
        EXPECT_EQ(served.program->RestOfOutput(), "bob:wörld\n");
    }
}

TEST(ListenEnding, TimeoutEndsWithFailureOnlyWhenSomethingWasExpected) {
    const struct {
        QStringList arguments;
        int status;
        // The line that says why, after the listening line.
        const char* reason;
    } cases[] = {
        {Arguments({"--timeout", "0.2"}), 0, ""},
        {Arguments({"--timeout", "0.2", "--count", "1"}), 1,
         "tarnwick-listen: at the timeout, 0 reads had come of the 1 that --count expects"},
        {Arguments({"--timeout", "0", "--expect", "alice:hello"}), 1,
         "tarnwick-listen: at the timeout, 0 reads had come, none of them was \"alice:hello\" "
         "(--expect)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        ListenProcess program(c.arguments + Arguments({"--port", "0"}));
        ASSERT_TRUE(program.WaitForEnd());
        EXPECT_EQ(program.ExitStatus(), c.status);
        // No reads, and no line but the listening line and the reason.
        EXPECT_EQ(program.ErrorLine(1000).rfind("listening on 127.0.0.1:", 0), 0u);
        EXPECT_EQ(program.ErrorLine(1000), c.reason);
        EXPECT_EQ(program.RestOfOutput(), "");
    }
}

// A CI job's client connects, sends and closes; the job ends with it, with what came.
TEST(ListenEnding, ConnectionsEndItOnceTheirClientsHaveClosedAndSayWhatWasMissing) {
    const struct {
        QStringList arguments;
        int status;
        const char* reason;
        // Whether the end of the connection comes before the program ends: not when the
        // second record meets --count.
        bool closed = true;
    } cases[] = {
        {Arguments({"--connections", "1"}), 0, ""},
        {Arguments({"--connections", "1", "--count", "2"}), 0, "", false},
        {Arguments({"--connections", "1", "--count", "3"}), 1,
         "tarnwick-listen: after 1 closed connection, 2 reads had come of the 3 that --count "
         "expects"},
        {Arguments({"--connections", "1", "--framing=layout", "--count", "3"}), 1,
         "tarnwick-listen: after 1 closed connection, 2 records had come of the 3 that --count "
         "expects"},
        {Arguments({"--connections", "1", "--expect", "carol:!"}), 1,
         "tarnwick-listen: after 1 closed connection, 2 reads had come, none of them was "
         "\"carol:!\" (--expect); the last was \"bob:w\\nrld\""},
        {Arguments({"--connections", "2", "--timeout", "0.5"}), 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        Served served(c.arguments);
        ASSERT_TRUE(served.Ready());
        ASSERT_TRUE(SendRecord(*served.client, u"alice", u"hello"));
        EXPECT_EQ(served.program->OutputLine(), "alice:hello");
        ASSERT_TRUE(SendRecord(*served.client, u"bob", u"w\nrld"));
        EXPECT_EQ(served.program->OutputLine(), "bob:w\\nrld");
        served.client->ShutdownSending();
        ASSERT_TRUE(served.program->WaitForEnd());
        EXPECT_EQ(served.program->ExitStatus(), c.status);
        if (c.closed) {
            EXPECT_EQ(served.program->ErrorLine(1000).rfind("closed 127.0.0.1:", 0), 0u);
        }
        EXPECT_EQ(served.program->ErrorLine(1000), c.reason);
    }
}

// The timeout and the signals end the program also while a question waits for its answer.
TEST(ListenEnding, AQuestionThatWaitsForItsAnswerHoldsNothingUp) {
    const struct {
        const char* what;
        QStringList arguments;
        int signal;  // sent once the question is asked; 0: none
        int status;  // -1: ended by the signal
    } cases[] = {
        // Long enough for the question to be asked first on a busy machine.
        {"timeout", Arguments({"--timeout", "5", "--count", "1"}), 0, 1},
        {"SIGTERM", {}, SIGTERM, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Pseudoterminal terminal;
        ASSERT_TRUE(terminal.IsOpen());
        ListenProcess program(c.arguments + Arguments({"--port", "0"}), terminal.DeviceName());
        const std::uint16_t port = program.ListeningPort();
        ASSERT_NE(port, 0);
        LoopbackClient client(port);
        ASSERT_TRUE(client.Connected());
        EXPECT_EQ(program.ErrorLine(),
                  "request from 127.0.0.1:" + std::to_string(client.LocalPort()));
        EXPECT_NE(program.ErrorLine().find("accept? [Y/n]"), std::string::npos);
        if (c.signal != 0) program.Signal(c.signal);
        ASSERT_TRUE(program.WaitForEnd());
        EXPECT_EQ(program.ExitStatus(), c.status);
        EXPECT_EQ(program.EndSignal(), c.signal);
    }
}

TEST(ListenEnding, ABadCommandLineIsNamedInOneLineWithStatusTwo) {
    const QStringList cases[] = {
        Arguments({"--port", "65536"}),
        Arguments({"--port", "70000"}),
        Arguments({"--port", "4294967296"}),
        Arguments({"--port", "-1"}),
        Arguments({"--port=x"}),
        Arguments({"--address", "1.2.3"}),
        Arguments({"--address", "1.2.3.256"}),
        Arguments({"--address", "010.0.0.1"}),
        Arguments({"--count", "-1"}),
        Arguments({"--count", "0"}),
        Arguments({"--timeout", "-1"}),
        Arguments({"--timeout", "soon"}),
        Arguments({"--accept=maybe"}),
        Arguments({"--framing=lines"}),
        Arguments({"--framing=fixed:0"}),
        Arguments({"--framing=fixed:1048577"}),
        Arguments({"--framing=fixed:"}),
        Arguments({"--connections", "0"}),
        Arguments({"--json=yes"}),
        Arguments({"--port"}),
        Arguments({"--bogus"}),
        Arguments({"stray"}),
    };
    for (const QStringList& arguments : cases) {
        SCOPED_TRACE(arguments.join(u' ').toStdString());
        ListenProcess program(arguments);
        ASSERT_TRUE(program.WaitForEnd());
        EXPECT_EQ(program.ExitStatus(), 2);
        const std::string message = program.ErrorLine();
        const std::string named = arguments.first().section(u'=', 0, 0).toStdString();
        EXPECT_EQ(message.rfind("tarnwick-listen: " + named, 0), 0u) << message;
        EXPECT_NE(message.find("--help"), std::string::npos) << message;
        EXPECT_EQ(program.ErrorLine(1000), "");
        EXPECT_EQ(program.RestOfOutput(), "");
    }
}

// The ports at the edges of what --port takes, checked by the command line alone: --help behind
// the port answers with status 0 only when the port was taken, and a refused one ends with 2
// before anything listens.
TEST(ListenEnding, PortsFromZeroTo65535AreTakenAndNoOther) {
    const struct {
        const char* port;
        int status;
    } cases[] = {
        {"0", 0}, {"1", 0}, {"6802", 0}, {"65535", 0}, {"65536", 2}, {"99999", 2}, {"-0", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port);
        ListenProcess program(Arguments({"--port", c.port, "--help"}));
        ASSERT_TRUE(program.WaitForEnd());
        EXPECT_EQ(program.ExitStatus(), c.status);
        const std::string error = program.ErrorLine(1000);
        const std::string output = program.RestOfOutput();
        if (c.status == 0) {
            EXPECT_EQ(output.rfind("Usage: tarnwick-listen", 0), 0u);
            EXPECT_EQ(error, "");
        } else {
            EXPECT_EQ(output, "");
            EXPECT_EQ(error.rfind(std::string("tarnwick-listen: --port: ") + c.port, 0), 0u)
                << error;
        }
    }
}

// Port 0 listens on a free port that the system chooses, never on port 0; the highest port is
// listened on as given.
TEST(ListenEnding, PortZeroAndTheHighestPortReallyListen) {
    ListenProcess free(Arguments({"--port", "0", "--timeout", "0"}));
    const std::uint16_t chosen = free.ListeningPort();
    EXPECT_NE(chosen, 0);
    ASSERT_TRUE(free.WaitForEnd());
    EXPECT_EQ(free.ExitStatus(), 0);

    // Whether 65535 is free on 127.0.0.1 just now: a socket of this test binds it and lets go.
    const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    local.sin_port = htons(65535);
    const bool isFree = ::bind(probe, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0;
    ::close(probe);
    if (!isFree) GTEST_SKIP() << "port 65535 on 127.0.0.1 is in use";
    ListenProcess highest(Arguments({"--port", "65535", "--timeout", "0"}));
    EXPECT_EQ(highest.ErrorLine(), "listening on 127.0.0.1:65535");
    ASSERT_TRUE(highest.WaitForEnd());
    EXPECT_EQ(highest.ExitStatus(), 0);
}

TEST(ListenEnding, AnAddressItCannotListenOnEndsWithStatusThreeAndTheSystemsReason) {
    // A port that a socket of this test holds.
    const int held = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof local;
    ASSERT_EQ(::bind(held, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
    ASSERT_EQ(::listen(held, 1), 0);
    ASSERT_EQ(::getsockname(held, reinterpret_cast<sockaddr*>(&local), &length), 0);
    const std::string port = std::to_string(ntohs(local.sin_port));

    const struct {
        std::string address;
        std::string port;
        int error;
    } cases[] = {
        {"127.0.0.1", port, EADDRINUSE},
        {"255.255.255.255", "6802", EINVAL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        ListenProcess program({QStringLiteral("--address"), QString::fromStdString(c.address),
                               QStringLiteral("--port"), QString::fromStdString(c.port)});
        ASSERT_TRUE(program.WaitForEnd());
        EXPECT_EQ(program.ExitStatus(), 3);
        EXPECT_EQ(program.ErrorLine(), "tarnwick-listen: cannot listen on " + c.address + ":" +
                                           c.port + ": " + std::strerror(c.error));
    }
    ::close(held);
}

TEST(ListenEnding, SignalsEndItAtOnceWithEverythingWritten) {
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        Served served({});
        ASSERT_TRUE(served.Ready());
        ASSERT_TRUE(SendRecord(*served.client, u"alice", u"hello"));
        ASSERT_EQ(served.program->OutputLine(), "alice:hello");
        served.program->Signal(signal);
        ASSERT_TRUE(served.program->WaitForEnd());
        EXPECT_EQ(served.program->EndSignal(), signal);
        EXPECT_EQ(served.program->RestOfOutput(), "");
    }
}

// The summary of --diagnose comes at every end, the one by a signal too, before the signal ends it.
TEST(ListenEnding, ASignalStillLeavesTheSummary) {
    Served served(Arguments({"--diagnose"}));
    ASSERT_TRUE(served.Ready());
    ASSERT_TRUE(SendRecord(*served.client, u"alice", u"hello"));
    ASSERT_EQ(served.program->OutputLine(), "alice:hello");
    served.program->Signal(SIGTERM);
    ASSERT_TRUE(served.program->WaitForEnd());
    EXPECT_EQ(served.program->EndSignal(), SIGTERM);
    EXPECT_EQ(served.program->ErrorLine(),
              "summary: 1 reads, 52 bytes, 1 without notes; odd_length 0, first_ran_on 0, "
              "second_not_ended 0, bytes_after_end 0, short_read 0, looks_like_utf8 0, "
              "looks_like_utf16be 0, byte_order_mark 0, larger_than_read 0");
}

TEST(ListenEnding, AReaderThatLeavesEndsItQuietly) {
    const struct {
        QStringList arguments;
        int status;
    } cases[] = {{{}, 0}, {Arguments({"--count", "5"}), 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        ListenProcess program(c.arguments + Arguments({"--port", "0", "--accept=all"}), {},
                              QStringLiteral("head -n 1"));
        const std::uint16_t port = program.ListeningPort();
        ASSERT_NE(port, 0);
        LoopbackClient client(port);
        ASSERT_TRUE(client.Connected());
        program.ErrorLine();
        program.ErrorLine();
        ASSERT_TRUE(SendRecord(client, u"alice", u"hello"));
        EXPECT_EQ(program.OutputLine(), "alice:hello");
        // head has left: the next line finds no reader.
        ASSERT_TRUE(SendRecord(client, u"bob", u"world"));
        ASSERT_TRUE(program.WaitForEnd());
        EXPECT_EQ(program.ExitStatus(), c.status);
        EXPECT_EQ(program.ErrorLine(1000), "");
    }
}

// A line of standard error from a program started without ListenProcess, without its line end;
// empty when none comes in time.
std::string ErrorLineOf(QProcess& program, int timeoutMs = 30000) {
    program.setReadChannel(QProcess::StandardError);
    QDeadlineTimer deadline(timeoutMs);
    while (!program.canReadLine()) {
        if (program.state() == QProcess::NotRunning) return program.readAll().toStdString();
        if (deadline.hasExpired()) return {};
        program.waitForReadyRead(100);
        program.setReadChannel(QProcess::StandardError);
    }
    QByteArray line = program.readLine();
    line.chop(1);
    return line.toStdString();
}

// A failed write that is not a reader leaving, here a full disk (/dev/full), ends the program
// with a status of its own and the system's reason, whether or not something was expected.
TEST(ListenEnding, AStandardOutputItCannotWriteEndsWithStatusFourAndTheSystemsReason) {
    const struct {
        const char* what;
        QStringList arguments;
        bool sends;  // false: the first line on standard output is the listening object
    } cases[] = {
        {"plain", {}, true},
        {"plain with --count", Arguments({"--count", "5"}), true},
        {"JSON", Arguments({"--json"}), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QProcess program;
        program.setStandardInputFile(QProcess::nullDevice());
        program.setStandardOutputFile(QStringLiteral("/dev/full"));
        program.start(ListenProgramPath(),
                      c.arguments + Arguments({"--port", "0", "--accept=all", "--timeout", "60"}));
        ASSERT_TRUE(program.waitForStarted());
        const std::string listening = ErrorLineOf(program);
        ASSERT_EQ(listening.rfind("listening on 127.0.0.1:", 0), 0u) << listening;
        std::unique_ptr<LoopbackClient> client;
        if (c.sends) {
            const auto port =
                static_cast<std::uint16_t>(std::stoul(listening.substr(listening.rfind(':') + 1)));
            client = std::make_unique<LoopbackClient>(port);
            ASSERT_TRUE(client->Connected());
            EXPECT_EQ(ErrorLineOf(program).rfind("request from ", 0), 0u);
            EXPECT_EQ(ErrorLineOf(program).rfind("accepted ", 0), 0u);
            ASSERT_TRUE(SendRecord(*client, u"alice", u"hello"));
        }
        ASSERT_TRUE(program.waitForFinished(30000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 4);
        EXPECT_EQ(ErrorLineOf(program, 1000), std::string("tarnwick-listen: cannot write standard "
                                                          "output: ") +
                                                  std::strerror(ENOSPC));
        EXPECT_EQ(ErrorLineOf(program, 1000), "");
    }
}

TEST(ListenEnding, HelpAndVersionAnswerAndEnd) {
    ListenProcess help(Arguments({"--help"}));
    ASSERT_TRUE(help.WaitForEnd());
    EXPECT_EQ(help.ExitStatus(), 0);
    const std::string usage = help.RestOfOutput();
    EXPECT_EQ(usage.rfind("Usage: tarnwick-listen", 0), 0u);
    for (const char* option : {"--address", "--port", "--accept", "--json", "--hex", "--diagnose",
                               "--count", "--expect", "--timeout"})
        EXPECT_NE(usage.find(option), std::string::npos) << option;

    ListenProcess version(Arguments({"--version"}));
    ASSERT_TRUE(version.WaitForEnd());
    EXPECT_EQ(version.ExitStatus(), 0);
    EXPECT_EQ(version.RestOfOutput().rfind("tarnwick-listen 1.", 0), 0u);
}

TEST(ListenEnding, TheProgramLinksNoGuiLibrary) {
    QProcess ldd;
    ldd.start(QStringLiteral("ldd"), {ListenProgramPath()});
    ASSERT_TRUE(ldd.waitForFinished(60000));
    ASSERT_EQ(ldd.exitCode(), 0);
    const QString libraries = QString::fromUtf8(ldd.readAllStandardOutput());
    EXPECT_TRUE(libraries.contains(QStringLiteral("libQt6Core"))) << libraries.toStdString();
    for (const char* gui : {"libQt6Gui", "libQt6Widgets", "libGL", "libEGL", "libX11", "libxcb"})
        EXPECT_FALSE(libraries.contains(QString::fromLatin1(gui))) << gui;
}

}  // namespace
