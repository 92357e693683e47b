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
#include <chrono>
#include <csignal>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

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

// The next line of standard error that starts with `start`, or empty when none comes.
std::string ErrorLineStartingWith(ListenProcess& program, const std::string& start) {
    for (std::string line = program.ErrorLine(5000); !line.empty(); line = program.ErrorLine(5000))
        if (line.rfind(start, 0) == 0) return line;
    return {};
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

// The reason quotes the last record that came also when it was the only one.
TEST(ListenEnding, TheReasonQuotesTheLastRecordAlsoWhenOneCame) {
    Served served(Arguments({"--connections", "1", "--expect", "carol:!"}));
    ASSERT_TRUE(served.Ready());
    ASSERT_TRUE(SendRecord(*served.client, u"alice", u"hello"));
    served.client->ShutdownSending();
    ASSERT_TRUE(served.program->WaitForEnd());
    EXPECT_EQ(served.program->ExitStatus(), 1);
    EXPECT_EQ(served.program->ErrorLine(1000).rfind("closed 127.0.0.1:", 0), 0u);
    EXPECT_EQ(served.program->ErrorLine(1000),
              "tarnwick-listen: after 1 closed connection, 1 read had come, none of them was "
              "\"carol:!\" (--expect); the last was \"alice:hello\"");
}

// --exactly wants that many records, each well formed: more fail, and so do fewer, and the
// report names the first record that is one too many or not well formed.
TEST(ListenEnding, ExactlyNamesTheFirstRecordTooManyOrNotWellFormed) {
    const auto alice = RecordBytes(u"alice", u"hello");
    const auto bob = RecordBytes(u"bob", u"world");
    const auto carol = RecordBytes(u"carol", u"!");
    const struct {
        const char* what;
        std::vector<unsigned char> sent;
        int status;
        std::vector<std::string> reasons;
    } cases[] = {
        {"two", Concatenated(alice, bob), 0, {}},
        {"three",
         Concatenated(Concatenated(alice, bob), carol),
         1,
         {"record 3 is one more than --exactly expects: \"carol:!\"",
          "after 1 closed connection, 3 records had come of the 2 that --exactly expects"}},
        {"one",
         alice,
         1,
         {"after 1 closed connection, 1 record had come of the 2 that --exactly expects"}},
        {"the second without its end",
         Concatenated(alice, FirstBytes(bob, 46)),
         1,
         {"record 2, \"bob:wor\", is not well formed (notes: second_not_ended, incomplete)",
          "after 1 closed connection, 2 records had come of the 2 that --exactly expects (1 not "
          "well formed)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Served served(Arguments({"--connections", "1", "--framing=layout", "--exactly", "2"}));
        ASSERT_TRUE(served.Ready());
        ASSERT_TRUE(served.client->Send(c.sent));
        served.client->ShutdownSending();
        ASSERT_TRUE(served.program->WaitForEnd());
        EXPECT_EQ(served.program->ExitStatus(), c.status);
        EXPECT_EQ(served.program->ErrorLine(1000).rfind("closed 127.0.0.1:", 0), 0u);
        for (const std::string& reason : c.reasons)
            EXPECT_EQ(served.program->ErrorLine(1000), "tarnwick-listen: " + reason);
        EXPECT_EQ(served.program->ErrorLine(1000), "");
    }
}

// Whatever ends the program, the record its client had begun is written, incomplete, and counted.
TEST(ListenEnding, TheRecordBegunIsWrittenAtEveryEnd) {
    const struct {
        const char* what;
        QStringList arguments;
        int signal;  // sent once the first record has been written; 0: none
        int status;  // -1: ended by the signal
    } cases[] = {
        {"the timeout", Arguments({"--timeout", "2"}), 0, 0},
        {"SIGTERM", {}, SIGTERM, -1},
        {"SIGINT", {}, SIGINT, -1},
        {"SIGUSR1, the client still connected", {}, SIGUSR1, 0},
        {"--count", Arguments({"--count", "1"}), 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Served served(c.arguments + Arguments({"--framing=layout", "--diagnose"}));
        ASSERT_TRUE(served.Ready());
        ASSERT_TRUE(served.client->Send(Concatenated(
            RecordBytes(u"alice", u"hello"), FirstBytes(RecordBytes(u"bob", u"world"), 46))));
        ASSERT_EQ(served.program->OutputLine(), "alice:hello");
        if (c.signal != 0) served.program->Signal(c.signal);
        ASSERT_TRUE(served.program->WaitForEnd());
        EXPECT_EQ(served.program->ExitStatus(), c.status);
        EXPECT_EQ(served.program->EndSignal(), c.status == -1 ? c.signal : 0);
        EXPECT_EQ(served.program->RestOfOutput(), "bob:wor\n");
        EXPECT_EQ(ErrorLineStartingWith(*served.program, "summary: "),
                  "summary: 2 records, 98 bytes, 1 without notes; odd_length 0, first_ran_on 0, "
                  "second_not_ended 1, bytes_after_end 0, short_read 0, looks_like_utf8 0, "
                  "looks_like_utf16be 0, byte_order_mark 0, incomplete 1");
    }
}

// "Done" takes what the client's connections have received by then, and ends: whether the client
// keeps its connection open or closes it after.
TEST(ListenEnding, DoneEndsItOnceWhatCameIsWrittenWhetherOrNotTheClientCloses) {
    for (const bool closes : {false, true}) {
        SCOPED_TRACE(closes ? "closed after" : "kept open");
        Served served(Arguments({"--framing=layout", "--exactly", "2", "--timeout", "60"}));
        ASSERT_TRUE(served.Ready());
        ASSERT_TRUE(served.client->Send(
            Concatenated(RecordBytes(u"alice", u"hello"), RecordBytes(u"bob", u"world"))));
        served.program->Signal(SIGUSR1);
        if (closes) served.client->ShutdownSending();
        ASSERT_TRUE(served.program->WaitForEnd());
        EXPECT_EQ(served.program->ExitStatus(), 0);
        EXPECT_EQ(served.program->RestOfOutput(), "alice:hello\nbob:world\n");
        for (std::string line = served.program->ErrorLine(1000); !line.empty();
             line = served.program->ErrorLine(1000))
            EXPECT_EQ(line.rfind("closed ", 0), 0u) << line;
    }
}

// The signals the manual names, at random moments: as --count is met by two records written
// together, and during a flood. SIGUSR1 never ends the program but with a status; SIGINT and
// SIGTERM end it by themselves, unless it had already ended.
TEST(ListenEnding, SignalsEndItOnlyAsTheManualSaysWheneverTheyCome) {
    std::mt19937 random(std::random_device{}());
    const auto two = Concatenated(RecordBytes(u"alice", u"hello"), RecordBytes(u"bob", u"world"));
    constexpr int kSignals[] = {SIGUSR1, SIGUSR1, SIGTERM, SIGINT};
    for (int run = 0; run < 48; ++run) {
        const int signal = kSignals[run % 4];
        const bool flood = run % 8 >= 4;
        SCOPED_TRACE(std::string(flood ? "flood, " : "as --count is met, ") + "run " +
                     std::to_string(run) + ", signal " + std::to_string(signal));
        Served served(Arguments({"--framing=layout", "--count", flood ? "1000000" : "2"}));
        ASSERT_TRUE(served.Ready());
        const int sends = flood ? 200 : 1;
        const int signalAt = std::uniform_int_distribution<int>(0, sends - 1)(random);
        for (int i = 0; i < sends; ++i) {
            // The program may have ended; a send that fails then is no matter.
            served.client->Send(two);
            if (i == signalAt) {
                std::this_thread::sleep_for(
                    std::chrono::microseconds(std::uniform_int_distribution<int>(0, 2000)(random)));
                served.program->Signal(signal);
            }
        }
        if (signal == SIGUSR1) served.client->ShutdownSending();
        ASSERT_TRUE(served.program->WaitForEnd());
        if (signal == SIGUSR1) {
            EXPECT_NE(served.program->ExitStatus(), -1) << served.program->EndSignal();
        } else {
            EXPECT_TRUE(served.program->ExitStatus() == 0 || served.program->EndSignal() == signal)
                << served.program->ExitStatus() << " " << served.program->EndSignal();
        }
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
        Arguments({"--address", "::1%lo"}),
        Arguments({"--address", "[::1]"}),
        Arguments({"--address", "::ffff:127.0.0.1"}),
        Arguments({"--address", "localhost.localdomain"}),
        Arguments({"--timestamps=yes"}),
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
        Arguments({"--exactly", "two"}),
        Arguments({"--expect-records", "/nonexistent/expected.txt"}),
        Arguments({"--"}),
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

// A port that a socket of this test holds on the loopback address of `family`.
std::string HeldPort(int family, int& held) {
    held = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_storage local{};
    socklen_t length = sizeof local;
    if (family == AF_INET6) {
        auto& v6 = reinterpret_cast<sockaddr_in6&>(local);
        v6.sin6_family = AF_INET6;
        v6.sin6_addr = in6addr_loopback;
        length = sizeof v6;
    } else {
        auto& v4 = reinterpret_cast<sockaddr_in&>(local);
        v4.sin_family = AF_INET;
        v4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        length = sizeof v4;
    }
    if (::bind(held, reinterpret_cast<sockaddr*>(&local), length) != 0 || ::listen(held, 1) != 0 ||
        ::getsockname(held, reinterpret_cast<sockaddr*>(&local), &length) != 0)
        return {};
    // The port stands in the same place in both families' addresses.
    return std::to_string(ntohs(reinterpret_cast<sockaddr_in&>(local).sin_port));
}

// The message names the address that failed: for localhost, whichever of its two was taken.
TEST(ListenEnding, AnAddressItCannotListenOnEndsWithStatusThreeAndTheSystemsReason) {
    int held4 = -1;
    int held6 = -1;
    const std::string port4 = HeldPort(AF_INET, held4);
    ASSERT_FALSE(port4.empty());
    // Without IPv6 loopback, localhost is 127.0.0.1 alone and ::1 cannot be listened on at all.
    const bool ipv6 = HasIPv6Loopback();
    const std::string port6 = ipv6 ? HeldPort(AF_INET6, held6) : std::string();
    ASSERT_TRUE(!ipv6 || !port6.empty());

    const struct {
        std::string address;
        std::string port;
        std::string failed;
        int error;
    } cases[] = {
        {"127.0.0.1", port4, "127.0.0.1:" + port4, EADDRINUSE},
        {"255.255.255.255", "6802", "255.255.255.255:6802", EINVAL},
        {"::1", port6, "[::1]:" + port6, EADDRINUSE},
        {"localhost", port4, "127.0.0.1:" + port4, EADDRINUSE},
        {"localhost", port6, "[::1]:" + port6, EADDRINUSE},
    };
    for (const auto& c : cases) {
        if (!ipv6 && c.failed.starts_with("[")) continue;
        SCOPED_TRACE(c.address + " " + c.port);
        ListenProcess program({QStringLiteral("--address"), QString::fromStdString(c.address),
                               QStringLiteral("--port"), QString::fromStdString(c.port)});
        ASSERT_TRUE(program.WaitForEnd());
        EXPECT_EQ(program.ExitStatus(), 3);
        EXPECT_EQ(program.ErrorLine(),
                  "tarnwick-listen: cannot listen on " + c.failed + ": " + std::strerror(c.error));
    }
    ::close(held4);
    if (held6 >= 0) ::close(held6);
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
              "summary: 1 read, 52 bytes, 1 without notes; odd_length 0, first_ran_on 0, "
              "second_not_ended 0, bytes_after_end 0, short_read 0, looks_like_utf8 0, "
              "looks_like_utf16be 0, byte_order_mark 0, larger_than_read 0");
}

// A reader that leaves ends the program also when nothing more is written: plain output, whose
// events go to standard error, and JSON.
TEST(ListenEnding, AReaderThatLeavesEndsItAlsoWhenNothingMoreIsWritten) {
    for (const bool json : {false, true}) {
        SCOPED_TRACE(json ? "JSON" : "plain");
        ListenProcess program(Arguments({"--port", "0", "--accept=all"}) +
                                  (json ? Arguments({"--json"}) : QStringList()),
                              {}, QStringLiteral("head -n 1"));
        const std::uint16_t port = program.ListeningPort();
        ASSERT_NE(port, 0);
        std::unique_ptr<LoopbackClient> client;
        if (!json) {
            client = std::make_unique<LoopbackClient>(port);
            ASSERT_TRUE(client->Connected());
            ASSERT_TRUE(SendRecord(*client, u"alice", u"hello"));
            EXPECT_EQ(program.OutputLine(), "alice:hello");
        }
        ASSERT_TRUE(program.WaitForEnd());
        EXPECT_EQ(program.ExitStatus(), 0);
    }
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
                               "--count", "--expect", "--timeout", "--timestamps", "--peers"})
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
