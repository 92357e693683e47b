// The Wireshark dissector (src/wireshark/tarnwick.lua) reads a capture as tarnwick-listen reads
// the same bytes from a real client: for each case, a client on 127.0.0.1 sends the segments to
// tarnwick-listen --json --diagnose, the test writes a capture of the same conversation, and tshark
// with the dissector must find the same records, with the same texts and notes. tshark runs so
// that no copy of the dissector installed on the machine can answer for the file under test
// (support/IsolatedTshark.h), and any word it says on standard error fails the test.
//
// A record that its stream leaves unfinished (`leftAtEnd`, as tarnwick-listen writes it) shows
// in two ways. Read in one pass, the last frame TCP hands over holds the record so far
// (`tarnwick.text_so_far`): the end of the stream (a FIN or a reset alone) reaches no Lua
// dissector. Read in two passes (tshark -2, as the GUI reads), it is the record tarnwick-listen
// writes, except where it starts a segment and no segment follows (`leftAlone`), whose bytes TCP
// hands over on the first pass only.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "support/IsolatedTshark.h"
#include "support/ListenProcess.h"
#include "support/LoopbackCapture.h"
#include "support/LoopbackClient.h"
#include "support/RecordCases.h"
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
    // The record tarnwick-listen writes for what the stream left unfinished; empty when the
    // stream ends between records.
    std::string leftAtEnd = {};
    // Whether that record starts the last segment, which a second pass does not show.
    bool leftAlone = false;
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
    const Bytes carol = RecordBytes(u"carol", u"no nul");
    const Bytes noNul = Slice(carol, 0, carol.size() - 2);
    // A record of exactly 1 MiB, ended by its NUL code unit.
    Bytes huge = Field(u"big");
    while (huge.size() < kLargestRecord - 2) huge.insert(huge.end(), {'y', 0});
    huge.insert(huge.end(), {0, 0});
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
        // The end of the record comes with the last segment, and a record after it.
        {"a record whose end comes last",
         Framing::Layout,
         0,
         {Concatenated(alice, Slice(bob, 0, 41)), Concatenated(Slice(bob, 41, bob.size()), cjk)},
         {"alice:hello", "bob:world", "中文:😀!"}},
        {"records cut into segments of 7 bytes",
         Framing::Layout,
         0,
         Segments(Concatenated(Concatenated(cjk, ranOn), Concatenated(alice, Raw({'a', 0}))), 7),
         {"中文:😀!", "ABCDEFGHIJKLMNOPQRSTxyz:xyz [first_ran_on]", "alice:hello"},
         StreamEnd::Fin,
         "a: [short_read incomplete]"},
        {"a record cut at 1 MiB",
         Framing::Layout,
         0,
         Segments(Concatenated(endless, alice), 60000),
         {"a:" + std::string((kLargestRecord - 40) / 2, 'x') + " [second_not_ended incomplete]",
          "alice:hello"}},
        {"a record of 1 MiB in segments of 1448 bytes",
         Framing::Layout,
         0,
         Segments(Concatenated(huge, alice), 1448),
         {"big:" + std::string((kLargestRecord - 42) / 2, 'y'), "alice:hello"}},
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
         {"alice:hello"},
         StreamEnd::Fin,
         "a: [short_read incomplete]"},
        {"incomplete, ended on its last segment",
         Framing::Layout,
         0,
         {alice, Slice(bob, 0, 44)},
         {"alice:hello"},
         StreamEnd::FinOnLastSegment,
         "bob:wo [second_not_ended incomplete]",
         true},
        {"incomplete, ended by a reset",
         Framing::Layout,
         0,
         {Slice(bob, 0, 41)},
         {},
         StreamEnd::Reset,
         "bob:w [odd_length second_not_ended incomplete]",
         true},
        // A client that leaves out the second text's NUL: the record after a whole one in one
        // write, or over two writes.
        {"incomplete, without its NUL after a whole record",
         Framing::Layout,
         0,
         {alice, Concatenated(bob, noNul)},
         {"alice:hello", "bob:world"},
         StreamEnd::Fin,
         "carol:no nul [second_not_ended incomplete]"},
        {"incomplete, without its NUL over two segments",
         Framing::Layout,
         0,
         {alice, Slice(noNul, 0, 10), Slice(noNul, 10, noNul.size())},
         {"alice:hello"},
         StreamEnd::Fin,
         "carol:no nul [second_not_ended incomplete]"},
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
    // How many bytes the record has (the dissector's; not in tarnwick-listen's line).
    long long length = 0;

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

// What tshark writes on reading `capture` with the dissector and `options`. A Lua error fails
// the test wherever it shows: on standard error (a file that does not load, which tshark leaves
// out and goes on) or in the output (a dissector that failed on a frame).
QByteArray ReadWithDissector(IsolatedTshark& tshark, const QString& capture,
                             const QStringList& options) {
    QByteArray errors;
    int status = 0;
    const QByteArray output = tshark.RunWithDissector(
        QStringList{QStringLiteral("-n"), QStringLiteral("-r"), capture} + options, errors, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(errors.toStdString(), "");
    EXPECT_FALSE(output.contains("Lua Error")) << output.toStdString();
    return output;
}

// The records tshark finds with the dissector and `options` in a capture of a client sending
// `segments` (and a server sending `replies`); in `soFar`, the display texts so far of records
// whose end had not come in a frame.
std::vector<Record> RecordsInCapture(IsolatedTshark& tshark, const std::vector<Bytes>& segments,
                                     StreamEnd end, const QStringList& options,
                                     const std::vector<Bytes>& replies = {},
                                     std::vector<std::string>* soFar = nullptr) {
    const QString capture = tshark.FilePath(QStringLiteral("conversation.pcap"));
    EXPECT_TRUE(WriteLoopbackCapture(capture.toStdString(), 6802, segments, end, replies));
    // Every frame's layers of the dissector and of Lua's own errors, so that an error shows.
    const QByteArray output = ReadWithDissector(
        tshark, capture,
        options + QStringList{QStringLiteral("-T"), QStringLiteral("json"),
                              QStringLiteral("--no-duplicate-keys"), QStringLiteral("-J"),
                              QStringLiteral("tarnwick _ws.lua")});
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
            // Bytes that cannot be read as a record (reassembly off, or its end not yet come)
            // are none.
            if (field("text").isUndefined()) {
                if (soFar && !field("text_so_far").isUndefined())
                    soFar->push_back(Utf8(field("text_so_far")));
                continue;
            }
            Record record;
            record.first = Utf8(field("first"));
            record.second = Utf8(field("second"));
            record.text = Utf8(field("text"));
            record.secondEnded = field("second_ended") == QStringLiteral("1");
            record.afterEnd = field("after_end").toString().toLongLong();
            record.complete = field("complete") == QStringLiteral("1");
            for (const QJsonValue& note : Values(field("note"))) record.notes.push_back(Utf8(note));
            record.length = field("length").toString().toLongLong();
            records.push_back(record);
        }
    }
    return records;
}

// The records tshark finds with the dissector in a capture of the case's conversation, in one
// pass or in two (`extra`: -2), and the texts so far of records not yet ended.
std::vector<Record> DissectorRecords(const DissectorCase& c, IsolatedTshark& tshark,
                                     const QStringList& extra = {},
                                     std::vector<std::string>* soFar = nullptr) {
    return RecordsInCapture(tshark, c.segments, c.end, DissectorFraming(c) + extra, {}, soFar);
}

// A record's display text without its notes.
std::string WithoutNotes(const std::string& summary) {
    return summary.substr(0, summary.find(" ["));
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
    IsolatedTshark tshark;
    if (tshark.Program().isEmpty()) GTEST_SKIP() << "tshark is not installed";
    std::vector<std::string> soFar;
    const std::vector<Record> dissected = DissectorRecords(c, tshark, {}, &soFar);
    EXPECT_EQ(Summaries(dissected), c.records);
    std::vector<std::string> twoPassSummaries = c.records;
    if (!c.leftAtEnd.empty()) {
        // In one pass, the record so far in the last frame TCP handed over.
        ASSERT_FALSE(soFar.empty());
        EXPECT_EQ(soFar.back(), WithoutNotes(c.leftAtEnd));
        if (!c.leftAlone) twoPassSummaries.push_back(c.leftAtEnd);
    }
    const std::vector<Record> twoPass = DissectorRecords(c, tshark, {QStringLiteral("-2")});
    EXPECT_EQ(Summaries(twoPass), twoPassSummaries);
    // A reset throws away what the server's system had not yet handed to the program, so a
    // client that resets at once is seen by tarnwick-listen without its last bytes, or not.
    if (c.end == StreamEnd::Reset) return;
    std::vector<Record> written = ListenRecords(c);
    if (!c.leftAtEnd.empty()) {
        ASSERT_FALSE(written.empty());
        EXPECT_EQ(written.back().Summary(), c.leftAtEnd);
    }
    if (c.leftAtEnd.empty() || !c.leftAlone) {
        EXPECT_EQ(Lines(twoPass), Lines(written));
    }
    if (!c.leftAtEnd.empty()) written.pop_back();
    EXPECT_EQ(Lines(dissected), Lines(written));
    if (c.leftAlone) {
        EXPECT_EQ(Lines(twoPass), Lines(written));
    }
}

// tshark's Lua plugin folders, for every user and for its user, are the test's own empty ones:
// the file named with -X is the only dissector it can load, installed copies or not.
TEST(DissectorUnderTest, IsTheOnlyLuaTsharkLoads) {
    IsolatedTshark tshark;
    if (tshark.Program().isEmpty()) GTEST_SKIP() << "tshark is not installed";
    EXPECT_TRUE(tshark.LoadsOnlyItsOwnPlugins()) << tshark.PluginFolders().toStdString();
}

// What the server sends back is no record: the client's records alone, and the replies left as
// data.
TEST(DissectorStreams, TheServersRepliesAreNoRecords) {
    IsolatedTshark tshark;
    if (tshark.Program().isEmpty()) GTEST_SKIP() << "tshark is not installed";
    const Bytes reply = Raw({'O', 'K', '\r', '\n'});
    const std::vector<Bytes> segments{RecordBytes(u"alice", u"hello"),
                                      RecordBytes(u"bob", u"world")};
    const std::vector<Bytes> replies{reply, reply};
    EXPECT_EQ(Summaries(RecordsInCapture(
                  tshark, segments, StreamEnd::Fin,
                  {QStringLiteral("-o"), QStringLiteral("tarnwick.framing:segment")}, replies)),
              (std::vector<std::string>{"alice:hello", "bob:world"}));
    const QString capture = tshark.FilePath(QStringLiteral("conversation.pcap"));
    EXPECT_EQ(ReadWithDissector(
                  tshark, capture,
                  {QStringLiteral("-Y"), QStringLiteral("tcp.srcport == 6802"),
                   QStringLiteral("-T"), QStringLiteral("fields"), QStringLiteral("-e"),
                   QStringLiteral("tarnwick"), QStringLiteral("-e"), QStringLiteral("data.data")})
                  .toStdString(),
              "\t\n\t4f4b0d0a\n\t4f4b0d0a\n");
}

// Without TCP reassembly a record that spans segments cannot be put together: the dissector
// shows what it can read (the records of a segment that starts with one) and a note where it
// cannot, never a record made of pieces.
TEST(DissectorStreams, WithoutReassemblyANoteInsteadOfPieces) {
    IsolatedTshark tshark;
    if (tshark.Program().isEmpty()) GTEST_SKIP() << "tshark is not installed";
    const Bytes alice = RecordBytes(u"alice", u"hello");
    const Bytes bob = RecordBytes(u"bob", u"world");
    const Bytes cjk = RecordBytes(u"中文", u"\xd83d\xde00!");
    const std::vector<Bytes> segments{Concatenated(alice, Slice(bob, 0, 41)),
                                      Concatenated(Slice(bob, 41, bob.size()), cjk), alice};
    const QStringList off{QStringLiteral("-o"), QStringLiteral("tcp.desegment_tcp_streams:FALSE")};
    EXPECT_EQ(Summaries(RecordsInCapture(tshark, segments, StreamEnd::Fin, off)),
              std::vector<std::string>{"alice:hello"});
    const QString capture = tshark.FilePath(QStringLiteral("conversation.pcap"));
    EXPECT_EQ(
        ReadWithDissector(
            tshark, capture,
            off + QStringList{QStringLiteral("-Y"), QStringLiteral("tarnwick.needs_reassembly"),
                              QStringLiteral("-T"), QStringLiteral("fields"), QStringLiteral("-e"),
                              QStringLiteral("tarnwick.unread")})
            .toStdString(),
        "41\n" + std::to_string(bob.size() - 41 + cjk.size()) + "\n" +
            std::to_string(alice.size()) + "\n");
    // With reassembly, the same capture holds every record.
    EXPECT_EQ(Summaries(RecordsInCapture(tshark, segments, StreamEnd::Fin, {})),
              (std::vector<std::string>{"alice:hello", "bob:world", "中文:😀!", "alice:hello"}));
}

// The Info column shows a record's display text on one line, escaped as tarnwick-listen's plain
// lines show it: a control character, a backslash, a line end of Unicode's, a lone surrogate.
TEST(DissectorInfo, ShowsTextsAsTarnwickListensPlainLines) {
    IsolatedTshark tshark;
    if (tshark.Program().isEmpty()) GTEST_SKIP() << "tshark is not installed";
    const std::vector<Bytes> segments{
        RecordBytes(u"two\nlines", u"tab\there"),
        RecordBytes(u"back\\slash", u"bell\x07 del\x7f"),
        RecordBytes(u"next\x85line", u"\x2028\x2029"),
        RecordBytes(u"lone \xd800", u"pair \xd83d\xde00"),
    };
    ListenProcess program(
        {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--accept=all")});
    const std::uint16_t port = program.ListeningPort();
    ASSERT_NE(port, 0);
    LoopbackClient client(port);
    ASSERT_TRUE(client.Connected());
    std::string lines;
    for (const Bytes& segment : segments) {
        ASSERT_TRUE(client.Send(segment));
        lines += program.OutputLine() + "\n";
    }
    const QString capture = tshark.FilePath(QStringLiteral("conversation.pcap"));
    ASSERT_TRUE(WriteLoopbackCapture(capture.toStdString(), 6802, segments));
    EXPECT_EQ(ReadWithDissector(
                  tshark, capture,
                  {QStringLiteral("-o"), QStringLiteral("tarnwick.framing:segment"),
                   QStringLiteral("-Y"), QStringLiteral("tarnwick"), QStringLiteral("-T"),
                   QStringLiteral("fields"), QStringLiteral("-e"), QStringLiteral("_ws.col.Info")})
                  .toStdString(),
              lines);
}

// A frame that TCP hands over in parts (the end of a record it reassembled, then the records
// after it) shows the texts of all of them, each apart.
TEST(DissectorInfo, SeparatesTheTextsOfAFramesParts) {
    IsolatedTshark tshark;
    if (tshark.Program().isEmpty()) GTEST_SKIP() << "tshark is not installed";
    const Bytes padded = Concatenated(RecordBytes(u"alice", u"hello"), Raw({0, 0, 0, 0}));
    const QString capture = tshark.FilePath(QStringLiteral("conversation.pcap"));
    ASSERT_TRUE(WriteLoopbackCapture(
        capture.toStdString(), 6802,
        {Slice(padded, 0, 50), Concatenated(Slice(padded, 50, padded.size()), padded)}));
    EXPECT_EQ(ReadWithDissector(
                  tshark, capture,
                  {QStringLiteral("-o"), QStringLiteral("tarnwick.framing:fixed"),
                   QStringLiteral("-o"), QStringLiteral("tarnwick.record_size:56"),
                   QStringLiteral("-Y"), QStringLiteral("tarnwick.text"), QStringLiteral("-T"),
                   QStringLiteral("fields"), QStringLiteral("-e"), QStringLiteral("_ws.col.Info")})
                  .toStdString(),
              "alice:hello | alice:hello\n");
}

// A server on another port is found through the port preference or Decode As, and only so.
TEST(DissectorPorts, AnotherPortByPreferenceOrDecodeAs) {
    IsolatedTshark tshark;
    if (tshark.Program().isEmpty()) GTEST_SKIP() << "tshark is not installed";
    const QString capture = tshark.FilePath(QStringLiteral("port7000.pcap"));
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

// The dissector against the table of record cases (tests/data/record_cases.txt): each case's
// bytes as one client's stream. Taken as one segment, they are one record whose notes and display
// text are the table's; put together by layout, the first record ends where the table says, and
// bytes without a NUL code unit from byte 40 on are no record (the stream leaves it unfinished).
class DissectorReadsRecordCase : public testing::TestWithParam<RecordCase> {};

// The most bytes one TCP segment carries in an IPv4 packet of 65535 bytes.
constexpr std::size_t kLargestSegment = 65535 - 40;

TEST_P(DissectorReadsRecordCase, AsTheTableSays) {
    const RecordCase& c = GetParam();
    SCOPED_TRACE(RecordCasesPath() + ":" + std::to_string(c.line));
    IsolatedTshark tshark;
    if (tshark.Program().isEmpty()) GTEST_SKIP() << "tshark is not installed";
    if (c.bytes.size() <= kLargestSegment) {
        const std::vector<Record> records =
            RecordsInCapture(tshark, {c.bytes}, StreamEnd::Fin,
                             {QStringLiteral("-o"), QStringLiteral("tarnwick.framing:segment")});
        ASSERT_EQ(records.size(), 1u);
        // A segment is no read, so no segment is larger than one.
        std::vector<std::string> notes = c.notes;
        std::erase(notes, "larger_than_read");
        EXPECT_EQ(records[0].notes, notes);
        EXPECT_EQ(records[0].text, c.display);
    }
    const std::vector<Record> records =
        RecordsInCapture(tshark, Segments(c.bytes, 1448), StreamEnd::Fin,
                         {QStringLiteral("-o"), QStringLiteral("tarnwick.framing:layout")});
    if (c.end) {
        ASSERT_FALSE(records.empty());
        EXPECT_EQ(records[0].length, static_cast<long long>(*c.end));
        EXPECT_TRUE(records[0].complete);
    } else {
        EXPECT_TRUE(records.empty()) << Join(Summaries(records), ", ");
    }
}

std::string RecordCaseName(const testing::TestParamInfo<RecordCase>& info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(RecordCases, DissectorReadsRecordCase,
                         testing::ValuesIn(LoadRecordCases()), RecordCaseName);

std::string CaseName(const testing::TestParamInfo<DissectorCase>& info) {
    std::string name;
    for (const char* at = info.param.what; *at; ++at)
        name += std::isalnum(static_cast<unsigned char>(*at)) ? *at : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Cases, Dissector, testing::ValuesIn(Cases()), CaseName);

}  // namespace
