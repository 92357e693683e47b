// The Wireshark dissector (src/wireshark/tarnwick.lua) reads a capture as tarnwick-listen reads
// the same bytes from a real client: for each case, a client on 127.0.0.1 sends the segments to
// tarnwick-listen --json --diagnose, the test writes a capture of the same conversation, and tshark
// with the dissector must find the same records, with the same texts and notes.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "support/ListenProcess.h"
#include "support/LoopbackCapture.h"
#include "support/LoopbackClient.h"
#include "support/ReferenceDisplayText.h"

namespace {

using Bytes = std::vector<unsigned char>;

enum class Framing { Read, Layout, Fixed };

struct DissectorCase {
    const char* what;
    Framing framing;
    std::size_t fixedSize;
    std::vector<Bytes> segments;
    // Each record's display text, then its notes in brackets when it has any.
    std::vector<std::string> records;
    StreamEnd end = StreamEnd::Fin;
};

Bytes Raw(std::initializer_list<unsigned char> bytes) {
    return bytes;
}

Bytes Slice(const Bytes& bytes, std::size_t from, std::size_t to) {
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                 bytes.begin() + static_cast<std::ptrdiff_t>(to));
}

// `bytes` cut into segments of `size` bytes, the last one shorter.
std::vector<Bytes> Segments(const Bytes& bytes, std::size_t size) {
    std::vector<Bytes> segments;
    for (std::size_t at = 0; at < bytes.size(); at += size)
        segments.push_back(Slice(bytes, at, std::min(bytes.size(), at + size)));
    return segments;
}

// A first text field holding `first` and its NUL, with nothing else.
Bytes Field(std::u16string_view first) {
    return FirstBytes(RecordBytes(first, u""), 40);
}

void PrintTo(const DissectorCase& c, std::ostream* out) {
    *out << c.what;
}

// The largest record tarnwick-listen frames: 1 MiB.
constexpr std::size_t kLargestRecord = 1024 * 1024;

std::vector<DissectorCase> Cases() {
    const Bytes alice = RecordBytes(u"alice", u"hello");
    // A second text that reaches the largest record without its NUL code unit.
    Bytes endless = Field(u"a");
    while (endless.size() < kLargestRecord) endless.insert(endless.end(), {'x', 0});
    const Bytes bob = RecordBytes(u"bob", u"world");
    const Bytes cjk = RecordBytes(u"中文", u"\xd83d\xde00!");
    const Bytes ranOn = RecordBytes(u"ABCDEFGHIJKLMNOPQRST", u"xyz");
    const Bytes padded = Concatenated(alice, Raw({0, 0, 0, 0}));
    return {
        // One record per segment, as tarnwick-listen takes each read without framing.
        {"one record per segment", Framing::Read, 0, {alice, bob}, {"alice:hello", "bob:world"}},
        {"CJK and a surrogate pair", Framing::Read, 0, {cjk}, {"中文:😀!"}},
        {"a first text that runs on",
         Framing::Read,
         0,
         {ranOn},
         {"ABCDEFGHIJKLMNOPQRSTxyz:xyz [first_ran_on]"}},
        {"odd_length",
         Framing::Read,
         0,
         {Concatenated(Field(u"a"), Raw({0}))},
         {"a: [odd_length]"}},
        {"second_not_ended", Framing::Read, 0, {Field(u"a")}, {"a: [second_not_ended]"}},
        {"bytes_after_end",
         Framing::Read,
         0,
         {Concatenated(Field(u"a"), Raw({0, 0, 'x', 0}))},
         {"a: [bytes_after_end]"}},
        {"short_read", Framing::Read, 0, {Raw({'a', 0})}, {"a: [short_read]"}},
        {"looks_like_utf8",
         Framing::Read,
         0,
         {Raw({'a', 'b', 'c', 'd'})},
         {"扡摣: [short_read looks_like_utf8]"}},
        {"looks_like_utf16be",
         Framing::Read,
         0,
         {Raw({0, 'a', 0, 'b'})},
         {"愀戀: [short_read looks_like_utf16be]"}},
        {"a lone surrogate", Framing::Read, 0, {RecordBytes(u"x", u"\xd800y")}, {"x:\uFFFDy"}},
        // Records put together from the stream.
        {"one record", Framing::Layout, 0, {alice}, {"alice:hello"}},
        {"a record over three segments",
         Framing::Layout,
         0,
         {Slice(alice, 0, 10), Slice(alice, 10, 45), Slice(alice, 45, alice.size())},
         {"alice:hello"}},
        {"two records in one segment",
         Framing::Layout,
         0,
         {Concatenated(alice, bob)},
         {"alice:hello", "bob:world"}},
        {"records across segments",
         Framing::Layout,
         0,
         {Concatenated(alice, Slice(bob, 0, 41)), Concatenated(Slice(bob, 41, bob.size()), cjk),
          ranOn},
         {"alice:hello", "bob:world", "中文:😀!", "ABCDEFGHIJKLMNOPQRSTxyz:xyz [first_ran_on]"}},
        {"records cut into segments of 7 bytes",
         Framing::Layout,
         0,
         Segments(Concatenated(Concatenated(cjk, ranOn), Concatenated(alice, Raw({'a', 0}))), 7),
         {"中文:😀!", "ABCDEFGHIJKLMNOPQRSTxyz:xyz [first_ran_on]", "alice:hello",
          "a: [short_read incomplete]"}},
        {"a record cut at 1 MiB",
         Framing::Layout,
         0,
         Segments(Concatenated(endless, alice), 60000),
         {"a:" + std::string((kLargestRecord - 40) / 2, 'x') + " [second_not_ended incomplete]",
          "alice:hello"}},
        {"looks_like_utf16be in a whole record",
         Framing::Layout,
         0,
         {RecordBytes(u"一一", u"")},
         {"一一: [looks_like_utf16be]"}},
        {"byte_order_mark",
         Framing::Layout,
         0,
         {RecordBytes(u"\xfeff"
                      u"a",
                      u"")},
         {"\uFEFFa: [byte_order_mark]"}},
        {"incomplete, ended by a FIN of its own",
         Framing::Layout,
         0,
         {Concatenated(alice, Raw({'a', 0}))},
         {"alice:hello", "a: [short_read incomplete]"}},
        {"incomplete, ended on its last segment",
         Framing::Layout,
         0,
         {alice, Slice(bob, 0, 44)},
         {"alice:hello", "bob:wo [second_not_ended incomplete]"},
         StreamEnd::FinOnLastSegment},
        {"incomplete, ended by a reset",
         Framing::Layout,
         0,
         {Slice(bob, 0, 41)},
         {"bob:w [odd_length second_not_ended incomplete]"},
         StreamEnd::Reset},
        {"fixed records with padding",
         Framing::Fixed,
         56,
         {Concatenated(padded, Slice(padded, 0, 20)), Slice(padded, 20, padded.size())},
         {"alice:hello", "alice:hello"}},
        {"bytes after the end of a fixed record",
         Framing::Fixed,
         56,
         {Concatenated(alice, Raw({0, 0, 'x', 0}))},
         {"alice:hello [bytes_after_end]"}},
    };
}

std::string Join(const std::vector<std::string>& words, const char* between) {
    std::string joined;
    for (const std::string& word : words) joined += (joined.empty() ? "" : between) + word;
    return joined;
}

// One record as either reader shows it: every field the two share, in one line.
struct Record {
    std::string first, second, text;
    bool secondEnded = false;
    long long afterEnd = 0;
    bool complete = true;
    std::vector<std::string> notes;

    std::string Line() const {
        return first + " | " + second + " | " + text + " | ended " + (secondEnded ? "1" : "0") +
               " | after " + std::to_string(afterEnd) + " | complete " + (complete ? "1" : "0") +
               " | " + Join(notes, " ");
    }
    std::string Summary() const {
        return notes.empty() ? text : text + " [" + Join(notes, " ") + "]";
    }
};

// Qt's JSON reader drops a U+FEFF written as its UTF-8 (only the escape keeps it), and both
// readers write a byte order mark as the character it is.
QJsonDocument ReadJson(QByteArray json, QJsonParseError* error = nullptr) {
    return QJsonDocument::fromJson(json.replace("\xEF\xBB\xBF", "\\ufeff"), error);
}

std::string Utf8(const QJsonValue& value) {
    return value.toString().toStdString();
}

QStringList ListenFraming(const DissectorCase& c) {
    switch (c.framing) {
        case Framing::Read:
            return {};
        case Framing::Layout:
            return {QStringLiteral("--framing=layout")};
        case Framing::Fixed:
            return {QStringLiteral("--framing=fixed:%1").arg(c.fixedSize)};
    }
    return {};
}

// The records tarnwick-listen writes when a real client sends the case's segments. With one
// record per read, each segment is sent once the line of the one before has come, so that each is
// one read; put together, the records do not depend on how the reads fall.
std::vector<Record> ListenRecords(const DissectorCase& c) {
    ListenProcess program(QStringList{QStringLiteral("--port"), QStringLiteral("0"),
                                      QStringLiteral("--accept=all"), QStringLiteral("--json"),
                                      QStringLiteral("--diagnose")} +
                          ListenFraming(c));
    const std::uint16_t port = program.ListeningPort();
    EXPECT_NE(port, 0);
    if (port == 0) return {};
    LoopbackClient client(port);
    EXPECT_TRUE(client.Connected());
    std::vector<Record> records;
    auto take = [&records](const QJsonObject& event) {
        Record record;
        record.first = Utf8(event[QStringLiteral("first")]);
        record.second = Utf8(event[QStringLiteral("second")]);
        record.text = Utf8(event[QStringLiteral("text")]);
        record.secondEnded = event[QStringLiteral("second_ended")].toBool();
        record.afterEnd = event[QStringLiteral("after_end")].toInteger();
        record.complete = event[QStringLiteral("complete")].toBool(true);
        for (const QJsonValue& note : event[QStringLiteral("notes")].toArray())
            record.notes.push_back(Utf8(note));
        records.push_back(record);
    };
    auto nextEvent = [&program] {
        return ReadJson(QByteArray::fromStdString(program.OutputLine())).object();
    };
    for (const Bytes& segment : c.segments) {
        EXPECT_TRUE(client.Send(segment));
        if (c.framing != Framing::Read) continue;
        for (QJsonObject event = nextEvent(); !event.isEmpty(); event = nextEvent()) {
            if (event[QStringLiteral("event")] != QStringLiteral("read")) continue;
            take(event);
            break;
        }
    }
    client.ShutdownSending();
    for (QJsonObject event = nextEvent(); !event.isEmpty(); event = nextEvent()) {
        const QJsonValue name = event[QStringLiteral("event")];
        if (name == QStringLiteral("closed")) break;
        if (name == QStringLiteral("record") || name == QStringLiteral("read")) take(event);
    }
    return records;
}

QStringList DissectorFraming(const DissectorCase& c) {
    switch (c.framing) {
        case Framing::Read:
            return {QStringLiteral("-o"), QStringLiteral("tarnwick.framing:segment")};
        case Framing::Layout:
            return {QStringLiteral("-o"), QStringLiteral("tarnwick.framing:layout")};
        case Framing::Fixed:
            return {QStringLiteral("-o"), QStringLiteral("tarnwick.framing:fixed"),
                    QStringLiteral("-o"),
                    QStringLiteral("tarnwick.record_size:%1").arg(c.fixedSize)};
    }
    return {};
}

// A field of tshark's JSON: one value, or a list of them where a frame or a record has several.
QJsonArray Values(const QJsonValue& value) {
    if (value.isArray()) return value.toArray();
    if (value.isUndefined()) return {};
    return QJsonArray{value};
}

// What tshark writes on reading `capture` with the dissector and `options`.
QByteArray ReadWithDissector(const QString& tshark, const QString& capture,
                             const QStringList& options) {
    QProcess process;
    process.start(
        tshark,
        QStringList{QStringLiteral("-n"), QStringLiteral("-r"), capture, QStringLiteral("-X"),
                    QStringLiteral("lua_script:") + qEnvironmentVariable("TARNWICK_SOURCE_DIR") +
                        QStringLiteral("/src/wireshark/tarnwick.lua")} +
            options);
    EXPECT_TRUE(process.waitForFinished(60000));
    const QByteArray errors = process.readAllStandardError();
    EXPECT_EQ(process.exitCode(), 0) << errors.toStdString();
    // Lua errors do not fail tshark: they stand in the output instead of the records.
    const QByteArray output = process.readAllStandardOutput();
    EXPECT_FALSE(output.contains("Lua Error")) << output.toStdString();
    return output;
}

// The records tshark finds with the dissector in a capture of the case's conversation.
std::vector<Record> DissectorRecords(const DissectorCase& c, const QString& tshark) {
    QTemporaryDir dir;
    EXPECT_TRUE(dir.isValid());
    const QString capture = dir.filePath(QStringLiteral("conversation.pcap"));
    EXPECT_TRUE(WriteLoopbackCapture(capture.toStdString(), 6802, c.segments, c.end));
    const QByteArray output = ReadWithDissector(
        tshark, capture,
        DissectorFraming(c) + QStringList{QStringLiteral("-Y"), QStringLiteral("tarnwick"),
                                          QStringLiteral("-T"), QStringLiteral("json"),
                                          QStringLiteral("--no-duplicate-keys"),
                                          QStringLiteral("-J"), QStringLiteral("tarnwick")});
    QJsonParseError parse;
    const QJsonArray frames = ReadJson(output, &parse).array();
    EXPECT_EQ(parse.error, QJsonParseError::NoError) << output.toStdString();
    std::vector<Record> records;
    for (const QJsonValue& frame : frames) {
        const QJsonObject layers =
            frame[QStringLiteral("_source")][QStringLiteral("layers")].toObject();
        for (const QJsonValue& shown : Values(layers[QStringLiteral("tarnwick")])) {
            const QJsonObject fields = shown.toObject();
            auto field = [&fields](const char* name) {
                return fields[QStringLiteral("tarnwick.") + QLatin1String(name)];
            };
            Record record;
            record.first = Utf8(field("first"));
            record.second = Utf8(field("second"));
            record.text = Utf8(field("text"));
            record.secondEnded = field("second_ended") == QStringLiteral("1");
            record.afterEnd = field("after_end").toString().toLongLong();
            record.complete = field("complete") == QStringLiteral("1");
            for (const QJsonValue& note : Values(field("note"))) record.notes.push_back(Utf8(note));
            records.push_back(record);
        }
    }
    return records;
}

std::vector<std::string> Lines(const std::vector<Record>& records) {
    std::vector<std::string> lines;
    for (const Record& record : records) lines.push_back(record.Line());
    return lines;
}

std::vector<std::string> Summaries(const std::vector<Record>& records) {
    std::vector<std::string> summaries;
    for (const Record& record : records) summaries.push_back(record.Summary());
    return summaries;
}

class Dissector : public testing::TestWithParam<DissectorCase> {};

TEST_P(Dissector, ShowsTheRecordsTarnwickListenWrites) {
    const DissectorCase& c = GetParam();
    const QString tshark = QStandardPaths::findExecutable(QStringLiteral("tshark"));
    if (tshark.isEmpty()) GTEST_SKIP() << "tshark is not installed";
    const std::vector<Record> dissected = DissectorRecords(c, tshark);
    EXPECT_EQ(Summaries(dissected), c.records);
    // A reset throws away what the server's system had not yet handed to the program, so a
    // client that resets at once is seen by tarnwick-listen without its last bytes, or not.
    if (c.end == StreamEnd::Reset) return;
    EXPECT_EQ(Lines(dissected), Lines(ListenRecords(c)));
}

// A server on another port is found through the port preference or Decode As, and only so.
TEST(DissectorPorts, AnotherPortByPreferenceOrDecodeAs) {
    const QString tshark = QStandardPaths::findExecutable(QStringLiteral("tshark"));
    if (tshark.isEmpty()) GTEST_SKIP() << "tshark is not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString capture = dir.filePath(QStringLiteral("port7000.pcap"));
    ASSERT_TRUE(
        WriteLoopbackCapture(capture.toStdString(), 7000, {RecordBytes(u"alice", u"hello")}));
    const struct {
        const char* what;
        QStringList options;
        QByteArray texts;
    } ways[] = {
        {"the default port", {}, ""},
        {"the port preference",
         {QStringLiteral("-o"), QStringLiteral("tarnwick.port:7000")},
         "alice:hello\n"},
        {"Decode As",
         {QStringLiteral("-d"), QStringLiteral("tcp.port==7000,tarnwick")},
         "alice:hello\n"},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.what);
        EXPECT_EQ(
            ReadWithDissector(
                tshark, capture,
                way.options + QStringList{QStringLiteral("-Y"), QStringLiteral("tarnwick"),
                                          QStringLiteral("-T"), QStringLiteral("fields"),
                                          QStringLiteral("-e"), QStringLiteral("tarnwick.text")})
                .toStdString(),
            way.texts.toStdString());
    }
}

std::string CaseName(const testing::TestParamInfo<DissectorCase>& info) {
    std::string name;
    for (const char* at = info.param.what; *at; ++at)
        name += std::isalnum(static_cast<unsigned char>(*at)) ? *at : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Cases, Dissector, testing::ValuesIn(Cases()), CaseName);

}  // namespace
