// tarnwick-listen as a script sees it: a real client on 127.0.0.1 sends records, and each read
// comes out as one JSON object and as one plain line. Each record is sent only once the line of
// the one before has come, so that each send is one read.

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/ListenProcess.h"
#include "support/LoopbackClient.h"
#include "support/ReferenceDisplayText.h"

namespace {

struct ReadCase {
    const char* what;
    std::vector<unsigned char> bytes;
    // The JSON line after "peer":"127.0.0.1:PORT", and the plain line.
    std::string json;
    std::string plain;
};

std::vector<ReadCase> ReadCases() {
    const std::vector<unsigned char> alice = RecordBytes(u"alice", u"hello");
    // Every escape of both forms in one record: a backslash, a quote, LF CR TAB, a control, DEL,
    // a lone surrogate of each kind, NEL and the separators; then letters that need none.
    const std::vector<unsigned char> escapes =
        RecordBytes(u"\\\"\n\r\t\x01\x7f", u"\xd800-\xdc00\x85\u2028\u2029");
    return {
        {"a record", alice,
         R"("bytes":52,"first":"alice","second":"hello","text":"alice:hello","second_ended":true,"after_end":0})",
         "alice:hello"},
        {"a first text that runs on", RecordBytes(u"ABCDEFGHIJKLMNOPQRST", u"xyz"),
         R"("bytes":48,"first":"ABCDEFGHIJKLMNOPQRSTxyz","second":"xyz","text":"ABCDEFGHIJKLMNOPQRSTxyz:xyz","second_ended":true,"after_end":0})",
         "ABCDEFGHIJKLMNOPQRSTxyz:xyz"},
        {"an empty first text", RecordBytes(u"", u"hello"),
         R"("bytes":52,"first":"","second":"hello","text":":hello","second_ended":true,"after_end":0})",
         ":hello"},
        {"a short read", FirstBytes(alice, 9),
         R"("bytes":9,"first":"alice","second":"","text":"alice:","second_ended":false,"after_end":0})",
         "alice:"},
        {"an odd count", Concatenated(FirstBytes(alice, 48), {0x21}),
         R"("bytes":49,"first":"alice","second":"hell!","text":"alice:hell!","second_ended":false,"after_end":0})",
         "alice:hell!"},
        {"an odd count whose last byte is zero", FirstBytes(alice, 51),
         R"("bytes":51,"first":"alice","second":"hello","text":"alice:hello","second_ended":true,"after_end":0})",
         "alice:hello"},
        {"two records in one read", Concatenated(alice, RecordBytes(u"bob", u"world")),
         R"("bytes":104,"first":"alice","second":"hello","text":"alice:hello","second_ended":true,"after_end":52})",
         "alice:hello"},
        {"the escapes", escapes,
         R"("bytes":54,"first":"\\\"\n\r\t\u0001)"
         "\x7f"
         R"(","second":"\ufffd-\ufffd\u0085\u2028\u2029","text":"\\\"\n\r\t\u0001)"
         "\x7f"
         R"(:\ufffd-\ufffd\u0085\u2028\u2029","text_units":")"
         "005c0022000a000d00090001007f003ad800002ddc00008520282029"
         R"(","second_ended":true,"after_end":0})",
         R"(\\"\n\r\t\x01\x7f:\u{d800}-\u{dc00}\u{0085}\u{2028}\u{2029})"},
        {"what needs no escape", RecordBytes(u"é中\xd83d\xde00", u"\xfeff"),
         "\"bytes\":44,\"first\":\"\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80\",\"second\":"
         "\"\xef\xbb\xbf\","
         "\"text\":\"\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80:\xef\xbb\xbf\",\"second_ended\":true,"
         "\"after_end\":0}",
         "\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80:\xef\xbb\xbf"},
    };
}

std::string PeerOf(const LoopbackClient& client) {
    return "127.0.0.1:" + std::to_string(client.LocalPort());
}

// One program in one form with one client that it has taken.
class Session {
public:
    explicit Session(bool json) {
        QStringList arguments{QStringLiteral("--port"), QStringLiteral("0"),
                              QStringLiteral("--accept=all")};
        if (json) arguments << QStringLiteral("--json");
        m_program = std::make_unique<ListenProcess>(arguments);
        m_port = m_program->ListeningPort();
        if (json) m_listening = m_program->OutputLine();
        if (m_port != 0) m_client = std::make_unique<LoopbackClient>(m_port);
    }
    ListenProcess& Program() { return *m_program; }
    LoopbackClient& Client() { return *m_client; }
    bool Ready() const { return m_client && m_client->Connected(); }
    std::uint16_t Port() const { return m_port; }
    const std::string& ListeningLine() const { return m_listening; }

private:
    std::unique_ptr<ListenProcess> m_program;
    std::unique_ptr<LoopbackClient> m_client;
    std::uint16_t m_port = 0;
    std::string m_listening;
};

TEST(ListenRecords, EachReadIsOneJsonObjectWithTheExactCodeUnits) {
    Session session(true);
    ASSERT_TRUE(session.Ready());
    EXPECT_EQ(session.ListeningLine(), R"({"event":"listening","address":"127.0.0.1","port":)" +
                                           std::to_string(session.Port()) + "}");
    const std::string peer = PeerOf(session.Client());
    EXPECT_EQ(session.Program().OutputLine(), R"({"event":"request","peer":")" + peer + "\"}");
    EXPECT_EQ(session.Program().OutputLine(), R"({"event":"accepted","peer":")" + peer + "\"}");
    for (const ReadCase& c : ReadCases()) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(session.Client().Send(c.bytes));
        EXPECT_EQ(session.Program().OutputLine(),
                  R"({"event":"read","peer":")" + peer + "\"," + c.json);
    }
}

TEST(ListenRecords, EachReadIsOnePlainLineAndEventsGoToStandardError) {
    Session session(false);
    ASSERT_TRUE(session.Ready());
    const std::string peer = PeerOf(session.Client());
    EXPECT_EQ(session.Program().ErrorLine(), "request from " + peer);
    EXPECT_EQ(session.Program().ErrorLine(), "accepted " + peer);
    for (const ReadCase& c : ReadCases()) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(session.Client().Send(c.bytes));
        EXPECT_EQ(session.Program().OutputLine(), c.plain);
    }
}

TEST(ListenRecords, ARecordSplitOverTwoReadsGivesTwoLines) {
    Session session(true);
    ASSERT_TRUE(session.Ready());
    const std::vector<unsigned char> alice = RecordBytes(u"alice", u"hello");
    const std::string peer = PeerOf(session.Client());
    session.Program().OutputLine();
    session.Program().OutputLine();
    ASSERT_TRUE(session.Client().Send(alice.data(), 44));
    EXPECT_EQ(
        session.Program().OutputLine(),
        R"({"event":"read","peer":")" + peer +
            R"(","bytes":44,"first":"alice","second":"he","text":"alice:he","second_ended":false,"after_end":0})");
    // The rest is a record of its own: "llo" and the NUL in its first field.
    ASSERT_TRUE(session.Client().Send(alice.data() + 44, 8));
    EXPECT_EQ(
        session.Program().OutputLine(),
        R"({"event":"read","peer":")" + peer +
            R"(","bytes":8,"first":"llo","second":"","text":"llo:","second_ended":false,"after_end":0})");
}

// A program on a free port with `more` arguments, which has taken one client.
struct Taken {
    explicit Taken(QStringList more, bool json) {
        more << QStringLiteral("--port") << QStringLiteral("0") << QStringLiteral("--accept=all");
        program = std::make_unique<ListenProcess>(more);
        const std::uint16_t port = program->ListeningPort();
        if (port == 0) return;
        if (json) program->OutputLine();
        client = std::make_unique<LoopbackClient>(port);
        peer = PeerOf(*client);
        for (int event = 0; event < 2; ++event) json ? program->OutputLine() : program->ErrorLine();
    }
    bool Ready() const { return client && client->Connected(); }
    std::unique_ptr<ListenProcess> program;
    std::unique_ptr<LoopbackClient> client;
    std::string peer;
};

// With --hex and --diagnose each read's line is followed by its bytes, its notes go to standard
// error (in JSON into its object), and the end sums them up; without them, none of the three.
TEST(ListenRecords, HexAndDiagnoseShowEachReadsBytesAndNotesAndSumThemUp) {
    const std::vector<unsigned char> alice = RecordBytes(u"alice", u"hello");
    const std::vector<unsigned char> cut = FirstBytes(alice, 9);
    const QStringList detail = {QStringLiteral("--hex"), QStringLiteral("--diagnose"),
                                QStringLiteral("--count"), QStringLiteral("2")};
    {
        SCOPED_TRACE("plain");
        Taken taken(detail, false);
        ASSERT_TRUE(taken.Ready());
        ListenProcess& program = *taken.program;
        ASSERT_TRUE(taken.client->Send(alice));
        for (const char* line : {"alice:hello",
                                 "00000000: 6100 6c00 6900 6300 6500 0000 0000 0000  "
                                 "a.l.i.c.e.......",
                                 "00000010: 0000 0000 0000 0000 0000 0000 0000 0000  "
                                 "................",
                                 "00000020: 0000 0000 0000 0000                      ........",
                                 "00000028: 6800 6500 6c00 6c00                      h.e.l.l.",
                                 "00000030: 6f00 0000                                o..."})
            EXPECT_EQ(program.OutputLine(), line);
        ASSERT_TRUE(taken.client->Send(cut));
        EXPECT_EQ(program.OutputLine(), "alice:");
        EXPECT_EQ(program.OutputLine(),
                  "00000000: 6100 6c00 6900 6300 65                   a.l.i.c.e");
        EXPECT_EQ(program.ErrorLine(),
                  "read 2: odd_length: 9 bytes, an odd number: the last "
                  "byte is a code unit of its own");
        EXPECT_EQ(program.ErrorLine(),
                  "read 2: short_read: 9 bytes, fewer than the first text's field of 40");
        ASSERT_TRUE(program.WaitForEnd());
        EXPECT_EQ(program.ExitStatus(), 0);
        EXPECT_EQ(program.ErrorLine(),
                  "summary: 2 reads, 61 bytes, 1 without notes; odd_length 1, first_ran_on 0, "
                  "second_not_ended 0, bytes_after_end 0, short_read 1, looks_like_utf8 0, "
                  "looks_like_utf16be 0, byte_order_mark 0, larger_than_read 0");
        EXPECT_EQ(program.RestOfOutput(), "");
    }
    {
        SCOPED_TRACE("JSON");
        Taken taken(QStringList{QStringLiteral("--json")} + detail, true);
        ASSERT_TRUE(taken.Ready());
        ListenProcess& program = *taken.program;
        ASSERT_TRUE(taken.client->Send(alice));
        EXPECT_EQ(program.OutputLine(),
                  R"({"event":"read","peer":")" + taken.peer +
                      R"(","bytes":52,"first":"alice","second":"hello","text":"alice:hello",)"
                      R"("second_ended":true,"after_end":0,"notes":[],"hex":")"
                      "61006c0069006300650000000000000000000000000000000000000000000000000000"
                      "0000000000680065006c006c006f000000"
                      R"("})");
        ASSERT_TRUE(taken.client->Send(cut));
        EXPECT_EQ(program.OutputLine(),
                  R"({"event":"read","peer":")" + taken.peer +
                      R"(","bytes":9,"first":"alice","second":"","text":"alice:",)"
                      R"("second_ended":false,"after_end":0,"notes":["odd_length","short_read"],)"
                      R"("hex":"61006c006900630065"})");
        ASSERT_TRUE(program.WaitForEnd());
        EXPECT_EQ(program.RestOfOutput(),
                  R"({"event":"summary","reads":2,"bytes":61,"reads_without_notes":1,"notes":{)"
                  R"("odd_length":1,"first_ran_on":0,"second_not_ended":0,"bytes_after_end":0,)"
                  R"("short_read":1,"looks_like_utf8":0,"looks_like_utf16be":0,)"
                  R"("byte_order_mark":0,"larger_than_read":0}})"
                  "\n");
        EXPECT_EQ(program.ErrorLine().rfind("summary: 2 reads, 61 bytes, 1 without notes;", 0), 0u);
    }
    {
        SCOPED_TRACE("neither");
        Taken taken({QStringLiteral("--count"), QStringLiteral("2")}, false);
        ASSERT_TRUE(taken.Ready());
        ASSERT_TRUE(taken.client->Send(alice));
        EXPECT_EQ(taken.program->OutputLine(), "alice:hello");
        ASSERT_TRUE(taken.client->Send(cut));
        ASSERT_TRUE(taken.program->WaitForEnd());
        EXPECT_EQ(taken.program->RestOfOutput(), "alice:\n");
        EXPECT_EQ(taken.program->ErrorLine(1000), "");
    }
}

// Runs `program` with `arguments`, `input` on its standard input; gives its exit status and its
// standard output, or nothing when it cannot be started (not installed).
struct Ran {
    int status = -1;
    std::string output;
    std::string error;
};
std::optional<Ran> RunWithInput(const QString& program, const QStringList& arguments,
                                const std::string& input) {
    if (QStandardPaths::findExecutable(program).isEmpty()) return std::nullopt;
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted()) return std::nullopt;
    process.write(input.data(), static_cast<qint64>(input.size()));
    process.closeWriteChannel();
    if (!process.waitForFinished(60000)) return Ran{};
    Ran ran;
    ran.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    ran.output = process.readAllStandardOutput().toStdString();
    ran.error = process.readAllStandardError().toStdString();
    return ran;
}

std::string Hex(std::u16string_view units) {
    std::string hex;
    for (const char16_t unit : units) {
        char digits[5];
        std::snprintf(digits, sizeof digits, "%04x", static_cast<unsigned>(unit));
        hex += digits;
    }
    return hex;
}

// The way the manual gives to get each read's exact code units back, in Python: from text_units
// when the object has it, else from text; first and second are as many code points of it as
// they have, from its start and from its end. Each read gives a line of the three in hex.
constexpr char kRecoverInPython[] = R"(
import json, sys
for line in sys.stdin:
    event = json.loads(line)
    if event["event"] != "read":
        continue
    if "text_units" in event:
        text = bytes.fromhex(event["text_units"]).decode("utf-16-be", "surrogatepass")
    else:
        text = event["text"]
    first = text[:len(event["first"])]
    second = text[len(text) - len(event["second"]):]
    print(" ".join(t.encode("utf-16-be", "surrogatepass").hex() for t in (text, first, second)))
)";

// TCP may end a read between the halves of a surrogate pair: one read ends in a high surrogate
// and the next begins with a low one. Every line must still be JSON that jq 1.6 (Debian 12's)
// and Python read, the lone halves as U+FFFD, and the exact code units must come back.
TEST(ListenRecords, ARecordSplitInsideAnEmojiGivesLinesThatJqAndPythonRead) {
    Session session(true);
    ASSERT_TRUE(session.Ready());
    std::string lines = session.ListeningLine() + "\n";
    for (int event = 0; event < 2; ++event) lines += session.Program().OutputLine() + "\n";
    const std::vector<unsigned char> record = RecordBytes(u"alice", u"hi\xd83d\xde00!");
    // Up to and with the high half; then the low half, "!" and the NUL.
    constexpr std::size_t kSplit = 40 + 2 * 3;
    ASSERT_TRUE(session.Client().Send(record.data(), kSplit));
    const std::string endsInHigh = session.Program().OutputLine();
    ASSERT_TRUE(session.Client().Send(record.data() + kSplit, record.size() - kSplit));
    const std::string beginsWithLow = session.Program().OutputLine();
    lines += endsInHigh + "\n" + beginsWithLow + "\n";
    const std::string peer = PeerOf(session.Client());
    EXPECT_EQ(endsInHigh, R"({"event":"read","peer":")" + peer +
                              R"(","bytes":46,"first":"alice","second":"hi\ufffd",)"
                              R"("text":"alice:hi\ufffd","text_units":")" +
                              Hex(u"alice:hi\xd83d") + R"(","second_ended":false,"after_end":0})");
    EXPECT_EQ(beginsWithLow, R"({"event":"read","peer":")" + peer +
                                 R"(","bytes":6,"first":"\ufffd!","second":"",)"
                                 R"("text":"\ufffd!:","text_units":")" +
                                 Hex(u"\xde00!:") + R"(","second_ended":false,"after_end":0})");

    const std::optional<Ran> jq = RunWithInput(
        QStringLiteral("jq"), {QStringLiteral("-r"), QStringLiteral(".text // .event")}, lines);
    if (!jq) GTEST_SKIP() << "jq is not installed";
    EXPECT_EQ(jq->status, 0) << jq->error;
    EXPECT_EQ(jq->output, "listening\nrequest\naccepted\nalice:hi\xef\xbf\xbd\n\xef\xbf\xbd!:\n");

    const std::optional<Ran> python =
        RunWithInput(QStringLiteral("python3"),
                     {QStringLiteral("-c"), QString::fromLatin1(kRecoverInPython)}, lines);
    if (!python) return;  // jq alone, where there is no Python
    EXPECT_EQ(python->status, 0) << python->error;
    EXPECT_EQ(python->output, Hex(u"alice:hi\xd83d") + " " + Hex(u"alice") + " " +
                                  Hex(u"hi\xd83d") + "\n" + Hex(u"\xde00!:") + " " +
                                  Hex(u"\xde00!") + " \n");
}

TEST(ListenRecords, LongReadsAreOneLineEach) {
    Session session(true);
    ASSERT_TRUE(session.Ready());
    session.Program().OutputLine();
    session.Program().OutputLine();
    // 100000 bytes without a NUL code unit in one go: whatever reads take them, each is one line
    // whose first text runs on through its second, and the lines count every byte once.
    std::vector<unsigned char> bytes(100000);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<unsigned char>('a' + i % 26);
    ASSERT_TRUE(session.Client().Send(bytes));
    qint64 total = 0;
    for (int lines = 0; total < 100000 && lines < 100; ++lines) {
        const QJsonObject read =
            QJsonDocument::fromJson(QByteArray::fromStdString(session.Program().OutputLine()))
                .object();
        ASSERT_EQ(read.value(QStringLiteral("event")).toString(), QStringLiteral("read"));
        const QString first = read.value(QStringLiteral("first")).toString();
        const QString second = read.value(QStringLiteral("second")).toString();
        EXPECT_EQ(read.value(QStringLiteral("text")).toString(), first + u':' + second);
        if (first.size() > 20) {
            EXPECT_EQ(first.mid(20), second);
        }
        EXPECT_FALSE(read.value(QStringLiteral("second_ended")).toBool());
        total += read.value(QStringLiteral("bytes")).toInteger();
    }
    EXPECT_EQ(total, 100000);
}

}  // namespace
