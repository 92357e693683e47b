// The time of each event as tarnwick-listen writes it, with a real client on 127.0.0.1: in every
// JSON object, and with --timestamps and --peers at the start of plain lines.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "support/EventTimes.h"
#include "support/ListenProcess.h"
#include "support/LoopbackClient.h"
#include "support/ReferenceDisplayText.h"

namespace {

// The "time" of a JSON event's line, as the number it is.
double TimeOf(const std::string& line) {
    const std::size_t at = line.find(R"("time":)");
    return at == std::string::npos ? -1 : std::stod(line.substr(at + 7));
}

// With --timestamps every line of an event starts with its time and --peers puts the client
// before a read's text; a hex dump's lines carry neither, and nothing else of a line changes.
TEST(ListenTimestamps, PlainLinesStartWithTheTimeAndAReadsLineWithItsPeer) {
    ListenProcess program(
        {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--accept=all"),
         QStringLiteral("--timestamps"), QStringLiteral("--peers"), QStringLiteral("--hex"),
         QStringLiteral("--diagnose"), QStringLiteral("--count"), QStringLiteral("1")});
    const std::string listening = program.ErrorLine();
    const std::size_t colon = listening.rfind(':');
    ASSERT_NE(colon, std::string::npos) << listening;
    const std::string port = listening.substr(colon + 1);
    EXPECT_EQ(WithoutPlainTime(listening), "listening on 127.0.0.1:" + port);
    LoopbackClient client(static_cast<std::uint16_t>(std::stoi(port)));
    ASSERT_TRUE(client.Connected());
    const std::string peer = "127.0.0.1:" + std::to_string(client.LocalPort());
    EXPECT_EQ(WithoutPlainTime(program.ErrorLine()), "request from " + peer);
    EXPECT_EQ(WithoutPlainTime(program.ErrorLine()), "accepted " + peer);
    ASSERT_TRUE(client.Send(FirstBytes(RecordBytes(u"alice", u"hello"), 9)));
    EXPECT_EQ(WithoutPlainTime(program.OutputLine()), peer + " alice:");
    EXPECT_EQ(program.OutputLine(), "00000000: 6100 6c00 6900 6300 65                   a.l.i.c.e");
    EXPECT_EQ(
        WithoutPlainTime(program.ErrorLine()),
        "read 1: odd_length: 9 bytes, an odd number: the last byte is a code unit of its own");
    EXPECT_EQ(WithoutPlainTime(program.ErrorLine()),
              "read 1: short_read: 9 bytes, fewer than the first text's field of 40");
    ASSERT_TRUE(program.WaitForEnd());
    EXPECT_EQ(program.ExitStatus(), 0);
    EXPECT_EQ(WithoutPlainTime(program.ErrorLine()).rfind("summary: 1 read, 9 bytes, 0 without", 0),
              0u);
    EXPECT_EQ(program.RestOfOutput(), "");
}

// Each event's time is read when it happens: the listening line's comes first, and a read sent
// after a pause is that much later than the one before it.
TEST(ListenTimestamps, EachJsonEventCarriesTheTimeItHappened) {
    ListenProcess program({QStringLiteral("--port"), QStringLiteral("0"),
                           QStringLiteral("--accept=all"), QStringLiteral("--json")});
    const std::uint16_t port = program.ListeningPort();
    ASSERT_NE(port, 0);
    const double listening = TimeOf(program.OutputLine());
    LoopbackClient client(port);
    ASSERT_TRUE(client.Connected());
    const double request = TimeOf(program.OutputLine());
    const double accepted = TimeOf(program.OutputLine());
    ASSERT_TRUE(client.Send(RecordBytes(u"alice", u"hello")));
    const double first = TimeOf(program.OutputLine());
    constexpr double kPause = 0.3;
    std::this_thread::sleep_for(std::chrono::duration<double>(kPause));
    ASSERT_TRUE(client.Send(RecordBytes(u"bob", u"world")));
    const std::string secondLine = program.OutputLine();
    EXPECT_EQ(WithoutTime(secondLine).rfind(R"({"event":"read","peer":)", 0), 0u);
    const double second = TimeOf(secondLine);
    EXPECT_LE(listening, request);
    EXPECT_LE(request, accepted);
    EXPECT_LE(accepted, first);
    EXPECT_GE(second - first, kPause);
}

}  // namespace

namespace {

// A record's time is when its bytes were read, also when its line is written later: the record
// a displaced client left incomplete is written as the newcomer takes its place, with the time
// its bytes came, before the newcomer's request.
TEST(ListenTimestamps, ARecordCarriesTheTimeItsBytesWereRead) {
    ListenProcess program({QStringLiteral("--port"), QStringLiteral("0"),
                           QStringLiteral("--accept=all"), QStringLiteral("--json"),
                           QStringLiteral("--framing=layout")});
    const std::uint16_t port = program.ListeningPort();
    ASSERT_NE(port, 0);
    program.OutputLine();
    LoopbackClient first(port);
    ASSERT_TRUE(first.Connected());
    program.OutputLine();
    program.OutputLine();
    ASSERT_TRUE(first.Send(FirstBytes(RecordBytes(u"alice", u"hello"), 46)));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    LoopbackClient second(port);
    ASSERT_TRUE(second.Connected());
    const std::string request = program.OutputLine();
    const std::string incomplete = program.OutputLine();
    ASSERT_NE(request.find(R"("event":"request")"), std::string::npos) << request;
    ASSERT_NE(incomplete.find(R"("complete":false)"), std::string::npos) << incomplete;
    EXPECT_LE(TimeOf(incomplete), TimeOf(request));
}

}  // namespace
