// tarnwick-listen as a script sees it: a real client on 127.0.0.1 sends records, and each read
// comes out as one JSON object and as one plain line. Each record is sent only once the line of
// the one before has come, so that each send is one read.

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <memory>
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
         R"(","second":"\ud800-\udc00\u0085\u2028\u2029","text":"\\\"\n\r\t\u0001)"
         "\x7f"
         R"(:\ud800-\udc00\u0085\u2028\u2029","second_ended":true,"after_end":0})",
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
