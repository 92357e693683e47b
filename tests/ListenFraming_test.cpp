// tarnwick-listen's framing: the records a client wrote, however TCP cut and joined them into
// reads. First the framer alone, fed reads cut exactly as each case says; then the program with
// real clients on 127.0.0.1, through displacements and refusals, where the cuts are TCP's.

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "listen/RecordFramer.h"
#include "support/ListenProcess.h"
#include "support/LoopbackClient.h"
#include "support/ReferenceDisplayText.h"

namespace {

// Both records are 52 bytes long: a 40-byte field for the first text, then five units and a NUL at
// two bytes each, 40 + 10 + 2. The offsets and sizes written out in the tables below rest on that,
// so a change to either text changes them too.
const std::vector<unsigned char> kAlice = RecordBytes(u"alice", u"hello");
const std::vector<unsigned char> kBob = RecordBytes(u"bob", u"world");

std::vector<unsigned char> Joined(std::initializer_list<std::vector<unsigned char>> parts) {
    std::vector<unsigned char> joined;
    for (const auto& part : parts) joined.insert(joined.end(), part.begin(), part.end());
    return joined;
}

// A record of `size` bytes whose second text, of letters, ends with its NUL as the last unit.
std::vector<unsigned char> LongRecord(std::size_t size) {
    // The 40 bytes are the first text's field and the 2 the closing NUL; the rest is letters of
    // two bytes. For 200000 that is 199958 / 2 = 99979 letters, the number the program's case
    // expects. `size` must be even and at least 42: an odd one gives a record one byte shorter,
    // and a smaller one wraps below zero.
    return RecordBytes(u"long", std::u16string((size - 40 - 2) / 2, u'x'));
}

// Reads of `size` bytes each, the last one of what is left.
std::vector<std::size_t> Pieces(std::size_t total, std::size_t size) {
    // Pieces(52, 8) gives six reads of 8 and one of 4, so seven in all. `size` must not be 0, or
    // the loop would never advance.
    std::vector<std::size_t> cuts;
    for (std::size_t at = 0; at < total; at += size) cuts.push_back(std::min(size, total - at));
    return cuts;
}

// A record the framer gave: where its bytes stand in the stream, and how it arrived.
struct Framed {
    // The offset is not something the framer reports: the test takes it from the count of bytes
    // given before this record, so a dropped or repeated piece shifts each later record.
    std::size_t at;
    std::size_t size;
    // How many reads brought bytes of this record. A read that holds the end of one record and the
    // start of the next counts for both: of 104 bytes in 8-byte reads, the read from 48 to 56 is
    // the seventh of the first record and the first of the second.
    std::uint64_t reads;
    // False for a record given without its end having come: one cut at the largest size, or the
    // bytes left over when the stream finishes.
    bool complete;

    bool operator==(const Framed&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Framed; without it a failed comparison would print the struct as raw bytes.
void PrintTo(const Framed& framed, std::ostream* out) {
    *out << "{at " << framed.at << ", " << framed.size << " bytes, " << framed.reads << " reads, "
         << (framed.complete ? "complete" : "incomplete") << "}";
}

struct FramerCase {
    const char* what;
    // The kind and, for fixed-size records, the size in bytes; the layout cases give 0 there. An
    // empty Framing{} stands for no framing, where each read is a record.
    Framing framing;
    std::vector<unsigned char> stream;
    // The sizes of the reads the stream comes in.
    std::vector<std::size_t> reads;
    // In the order of the stream, with the one given at the finish last. The sizes add up to the
    // whole stream, incomplete records included.
    std::vector<Framed> records;
};

std::vector<FramerCase> FramerCases() {
    const Framing layout{FramingKind::Layout, 0};
    const auto both = Joined({kAlice, kBob});
    // The second text's units 0x0061 and 0x6200: their bytes 61 00 00 62 hold two zero bytes
    // side by side, across two units, which end nothing.
    const auto straddling = RecordBytes(u"a", u"a\x6200");
    // Read as 100000, 100000 and 52 bytes, this record ends exactly where the second read does, so
    // the record behind it must start its count of reads afresh.
    const auto huge = LongRecord(200000);
    // The 52 bytes of the record and 8 zeros make the 60 that the fixed-size cases ask for.
    const auto fixed = Joined({kAlice, {0, 0, 0, 0, 0, 0, 0, 0}});
    // The endless text shows that framing goes on right at the cut, without looking for a better
    // place. The 100 letters left over fill a new record's 40-byte field and 60 bytes of its
    // second text, which runs on through "alice" to the NUL in that field: 100 + 10 + 2 = 112
    // bytes. The last 40 bytes of kAlice then fill a field with no second text behind it, and stay
    // incomplete.
    return {
        {"one record in one read", layout, kAlice, {52}, {{0, 52, 1, true}}},
        {"two records in one read", layout, both, {104}, {{0, 52, 1, true}, {52, 52, 1, true}}},
        {"one record in 8-byte writes", layout, kAlice, Pieces(52, 8), {{0, 52, 7, true}}},
        {"two records in 8-byte writes, one read holding the end of one and the start of the next",
         layout,
         both,
         Pieces(104, 8),
         {{0, 52, 7, true}, {52, 52, 7, true}}},
        {"the first text's field and the second text written apart",
         layout,
         kAlice,
         {40, 12},
         {{0, 52, 2, true}}},
        {"the NUL code unit cut in two", layout, kAlice, {51, 1}, {{0, 52, 2, true}}},
        {"a read of single bytes", layout, kAlice, Pieces(52, 1), {{0, 52, 52, true}}},
        {"zero bytes across two units end no record",
         layout,
         straddling,
         {43, 3},
         {{0, 46, 2, true}}},
        {"a record of 200000 bytes, larger than a read",
         layout,
         Joined({huge, kBob}),
         {100000, 100000, 52},
         {{0, 200000, 2, true}, {200000, 52, 1, true}}},
        {"a text that never ends is cut at the largest record, and framing goes on",
         layout,
         Joined({std::vector<unsigned char>(kLargestRecord + 100, 'x'), kAlice}),
         Pieces(kLargestRecord + 152, 100000),
         {{0, kLargestRecord, (kLargestRecord + 99999) / 100000, false},
          {kLargestRecord, 112, 1, true},
          {kLargestRecord + 112, 40, 1, false}}},
        {"an incomplete record when the connection ends",
         layout,
         Joined({kAlice, FirstBytes(kBob, 18)}),
         {60, 10},
         {{0, 52, 1, true}, {52, 18, 2, false}}},
        {"fixed-size records",
         {FramingKind::Fixed, 60},
         Joined({fixed, fixed, fixed}),
         {50, 70, 60},
         {{0, 60, 2, true}, {60, 60, 1, true}, {120, 60, 1, true}}},
        {"fixed-size records in one read, and the start of one more",
         {FramingKind::Fixed, 60},
         Joined({fixed, fixed, FirstBytes(fixed, 7)}),
         {127},
         {{0, 60, 1, true}, {60, 60, 1, true}, {120, 7, 1, false}}},
        {"records of the smallest fixed size, one byte each",
         {FramingKind::Fixed, 1},
         FirstBytes(kAlice, 3),
         {2, 1},
         {{0, 1, 1, true}, {1, 1, 1, true}, {2, 1, 1, true}}},
        {"a record of the largest fixed size, over eleven reads",
         {FramingKind::Fixed, kLargestRecord},
         std::vector<unsigned char>(kLargestRecord + 10, 'x'),
         Pieces(kLargestRecord + 10, 100000),
         {{0, kLargestRecord, 11, true}, {kLargestRecord, 10, 1, false}}},
        {"each read a record without framing, whatever it holds",
         {},
         both,
         {30, 74},
         {{0, 30, 1, true}, {30, 74, 1, true}}},
    };
}

TEST(ListenFraming, TheFramerCutsTheStreamWhereTheRecordsEnd) {
    for (const FramerCase& c : FramerCases()) {
        SCOPED_TRACE(c.what);
        // A new framer for each case, since it carries an unfinished record over from one read to
        // the next.
        RecordFramer framer(c.framing);
        std::vector<Framed> records;
        std::vector<unsigned char> given;
        const auto record = [&](const unsigned char* bytes, std::size_t count, Arrival arrival) {
            // The offset has to be taken before the bytes are appended; afterwards given.size()
            // would be the record's end.
            records.push_back({given.size(), count, arrival.reads, arrival.complete});
            given.insert(given.end(), bytes, bytes + count);
            return true;
        };
        std::size_t at = 0;
        for (const std::size_t read : c.reads) {
            // Each call hands over one read, and the framer may answer with no record, one or
            // several before it returns: the single read of 104 bytes gives two.
            framer.Take(c.stream.data() + at, read, record);
            at += read;
        }
        // Checks the case itself: the sizes of its reads must use up the stream exactly, or the
        // comparison of the bytes below would mean nothing.
        ASSERT_EQ(at, c.stream.size());
        // Only here can the framer know that no more bytes come, so a record still open is given
        // now, as incomplete. A stream that ended on a record's end gives nothing more.
        framer.Finish(record);
        EXPECT_EQ(records, c.records);
        // Nothing dropped, nothing given twice.
        EXPECT_EQ(given, c.stream);
    }
}

// The record sizes at the edges of what --framing=fixed:N takes, checked by the command line
// alone: --help behind the framing answers with status 0 only when the size was taken, and a
// refused one ends with 2, naming it, before anything listens.
TEST(ListenFraming, FixedSizesFromOneTo1048576AreTakenAndNoOther) {
    // Each limit stands with its neighbours on both sides, so a bound that is off by one in either
    // direction fails a case.
    const struct {
        const char* framing;
        int status;
    } cases[] = {
        {"fixed:0", 2},       {"fixed:1", 0},       {"fixed:2", 0},
        {"fixed:1048575", 0}, {"fixed:1048576", 0}, {"fixed:1048577", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.framing);
        ListenProcess program({QStringLiteral("--framing=") + QString::fromLatin1(c.framing),
                               QStringLiteral("--help")});
        ASSERT_TRUE(program.WaitForEnd());
        EXPECT_EQ(program.ExitStatus(), c.status);
        const std::string error = program.ErrorLine(1000);
        const std::string output = program.RestOfOutput();
        if (c.status == 0) {
            // Searching backwards from position 0 can match only at the start, so this asks
            // whether the output begins with the usage line.
            EXPECT_EQ(output.rfind("Usage: tarnwick-listen", 0), 0u);
            EXPECT_EQ(error, "");
        } else {
            EXPECT_EQ(output, "");
            EXPECT_EQ(error, std::string("tarnwick-listen: --framing: ") + c.framing +
                                 " does not give a record size from 1 to 1048576 bytes (see "
                                 "tarnwick-listen --help)")
                << error;
        }
    }
}

// --- The program, with real clients ---

// One thing a client does.
struct Step {
    enum class Kind { Connect, Send, Close, Answer, Await } kind;
    // The case's own number for the client, not its port, which is known only once it has
    // connected. Await does not look at it.
    int client = 0;
    std::vector<unsigned char> bytes;
    // With Answer: what is typed at the question about `client`; with Await, the event (see
    // ProgramCase) to wait for.
    const char* typed = "";
};

Step Connect(int client) {
    return {Step::Kind::Connect, client, {}, ""};
}
Step Send(int client, std::vector<unsigned char> bytes) {
    return {Step::Kind::Send, client, std::move(bytes), ""};
}
// Ends only the sending side. The client object lives on until the case ends, so its port can
// still be asked for.
Step Close(int client) {
    return {Step::Kind::Close, client, {}, ""};
}
Step Answer(int client, const char* typed) {
    return {Step::Kind::Answer, client, {}, typed};
}
// The event has to be spelled exactly as ShortForm writes it, or the wait runs until no more
// output comes and the case fails.
Step Await(const char* event) {
    return {Step::Kind::Await, 0, {}, event};
}

struct ProgramCase {
    const char* what;
    // Only the framing; the test adds the port, the output form, the timeout and the way of
    // accepting.
    QStringList options;
    // Ask at a terminal before taking each connection, rather than take all.
    bool ask;
    std::vector<Step> steps;
    // Every event on standard output but the listening line and the requests (whose order
    // against the reads of the client before is TCP's), shortly: "record #0 alice:hello 52",
    // "incomplete #0 bob: 18", "accepted #1", "displaced #0 0", "refused #1", "closed #0".
    std::vector<std::string> events;
};

std::vector<ProgramCase> ProgramCases() {
    const QStringList layout = {QStringLiteral("--framing=layout")};
    // 30 bytes end inside the 40-byte field, behind the NUL of "bob", so the half alone reads as
    // "bob" with an empty second text: "incomplete #0 bob: 30". The 22 bytes of `rest` complete
    // the record.
    const auto half = FirstBytes(kBob, 30);
    const std::vector<unsigned char> rest(kBob.begin() + 30, kBob.end());
    std::vector<Step> pieces = {Connect(0)};
    const auto both = Joined({kAlice, kBob});
    // 104 bytes make 13 writes. How many reads they arrive as is up to TCP, so the expected events
    // name records and their sizes but no count of reads.
    for (std::size_t at = 0; at < both.size(); at += 8)
        pieces.push_back(
            Send(0, {both.begin() + static_cast<std::ptrdiff_t>(at),
                     both.begin() + static_cast<std::ptrdiff_t>(std::min(at + 8, both.size()))}));
    pieces.push_back(Close(0));
    // In the displacement case the wait for "accepted #1" fixes the order: client 0 sends its last
    // 22 bytes only after it has lost its place, and they may turn up neither in a record of its
    // own nor in the newcomer's. In the refusal case client 1 writes a whole record before it is
    // turned away, and that must not land between the two halves of client 0's.
    return {
        {"two records written back to back",
         layout,
         false,
         {Connect(0), Send(0, both), Close(0)},
         {"accepted #0", "record #0 alice:hello 52", "record #0 bob:world 52", "closed #0"}},
        {"two records in 8-byte writes",
         layout,
         false,
         pieces,
         {"accepted #0", "record #0 alice:hello 52", "record #0 bob:world 52", "closed #0"}},
        {"the first text's field and the second text written apart",
         layout,
         false,
         {Connect(0), Send(0, FirstBytes(kAlice, 40)), Send(0, {kAlice.begin() + 40, kAlice.end()}),
          Close(0)},
         {"accepted #0", "record #0 alice:hello 52", "closed #0"}},
        {"a record of 200000 bytes",
         layout,
         false,
         {Connect(0), Send(0, LongRecord(200000)), Close(0)},
         {"accepted #0", "record #0 long:" + std::string(99979, 'x') + " 200000", "closed #0"}},
        {"fixed-size records",
         {QStringLiteral("--framing=fixed:60")},
         false,
         {Connect(0), Send(0, Joined({kAlice, std::vector<unsigned char>(8, 0), kBob})),
          Send(0, std::vector<unsigned char>(8, 0)), Close(0)},
         {"accepted #0", "record #0 alice:hello 60", "record #0 bob:world 60", "closed #0"}},
        {"an incomplete record at the end",
         layout,
         false,
         {Connect(0), Send(0, Joined({kAlice, half})), Close(0)},
         {"accepted #0", "record #0 alice:hello 52", "incomplete #0 bob: 30", "closed #0"}},
        {"a client that connects again for every record loses none",
         layout,
         false,
         {Connect(0), Send(0, kAlice), Close(0), Connect(1), Send(1, kBob), Close(1), Connect(2),
          Send(2, kAlice), Close(2)},
         {"accepted #0", "record #0 alice:hello 52", "closed #0", "accepted #1",
          "record #1 bob:world 52", "closed #1", "accepted #2", "record #2 alice:hello 52",
          "closed #2"}},
        {"a displaced client's bytes are its own, and the newcomer's its own",
         layout,
         false,
         {Connect(0), Send(0, Joined({kAlice, half})), Connect(1), Await("accepted #1"),
          Send(1, kAlice), Send(0, rest), Send(1, kBob), Close(1), Close(0)},
         {"accepted #0", "record #0 alice:hello 52", "incomplete #0 bob: 30", "displaced #0 0",
          "accepted #1", "record #1 alice:hello 52", "record #1 bob:world 52", "closed #1"}},
        {"a refused newcomer leaves the record of the client before whole",
         layout,
         true,
         {Connect(0), Answer(0, "y\n"), Send(0, half), Connect(1), Send(1, kAlice),
          Answer(1, "n\n"), Send(0, rest), Close(0)},
         {"accepted #0", "refused #1", "record #0 bob:world 52", "closed #0"}},
    };
}

std::string Utf8(const QString& text) {
    return text.toStdString();
}

// The short form of one event (see ProgramCase), with the clients known by their ports; empty
// for the events a case does not list.
std::string ShortForm(const std::string& line, const std::map<int, int>& clientOfPort) {
    // A line that is not JSON gives an empty object and so an empty event name. Its short form is
    // then " #", which is not empty, so the line still shows up as a difference instead of being
    // skipped.
    const QJsonObject event = QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
    const QString name = event.value(QStringLiteral("event")).toString();
    if (name == QStringLiteral("listening") || name == QStringLiteral("request")) return {};
    const QString peer = event.value(QStringLiteral("peer")).toString();
    const auto found = clientOfPort.find(peer.section(QLatin1Char(':'), -1).toInt());
    // A peer that no step connected is written with its whole address, which matches no expected
    // event and shows in the failure where it came from.
    const std::string client =
        "#" + (found == clientOfPort.end() ? Utf8(peer) : std::to_string(found->second));
    if (name == QStringLiteral("record")) {
        // A missing field reads as false, so a record that does not say it is complete counts as
        // incomplete.
        const bool complete = event.value(QStringLiteral("complete")).toBool();
        return (complete ? "record " : "incomplete ") + client + " " +
               Utf8(event.value(QStringLiteral("text")).toString()) + " " +
               std::to_string(event.value(QStringLiteral("bytes")).toInteger());
    }
    if (name == QStringLiteral("displaced"))
        return "displaced " + client + " " +
               std::to_string(event.value(QStringLiteral("unread")).toInteger());
    // Accepted, refused and closed need no more than the name and the client; an event of a new
    // kind would come through here too and fail the comparison.
    return Utf8(name) + " " + client;
}

TEST(ListenFraming, TheProgramWritesTheRecordsClientsSentWhateverTheirReads) {
    for (const ProgramCase& c : ProgramCases()) {
        SCOPED_TRACE(c.what);
        // Opened for each case but used only by those that ask. It is declared before the program
        // and so destroyed after it, which keeps the terminal there for as long as the program may
        // read from it.
        Pseudoterminal terminal;
        ASSERT_TRUE(terminal.IsOpen());
        QStringList arguments = c.options;
        // Port 0 lets the system choose a free one, so runs side by side do not collide; the
        // number is then learned from the program itself.
        arguments << QStringLiteral("--port") << QStringLiteral("0") << QStringLiteral("--json")
                  << QStringLiteral("--timeout") << QStringLiteral("60");
        if (!c.ask) arguments << QStringLiteral("--accept=all");
        ListenProcess program(arguments, c.ask ? terminal.DeviceName() : QString());
        const std::uint16_t port = program.ListeningPort();
        ASSERT_NE(port, 0);
        std::map<int, std::unique_ptr<LoopbackClient>> clients;
        std::map<int, int> clientOfPort;
        std::vector<std::string> events;
        // Reads events until `done` says so, or until no more come: false then.
        const auto readUntil = [&](const std::function<bool()>& done) {
            while (!done()) {
                const std::string line = program.OutputLine();
                if (line.empty()) return false;
                if (std::string event = ShortForm(line, clientOfPort); !event.empty())
                    events.push_back(std::move(event));
            }
            return true;
        };
        for (const Step& step : c.steps) {
            switch (step.kind) {
                case Step::Kind::Connect: {
                    auto& client = clients[step.client];
                    client = std::make_unique<LoopbackClient>(port);
                    ASSERT_TRUE(client->Connected());
                    // Noted before any later step reads events, since ShortForm can turn a port
                    // into a client's number only if it is already in this map.
                    clientOfPort[client->LocalPort()] = step.client;
                    break;
                }
                case Step::Kind::Send:
                    ASSERT_TRUE(clients.at(step.client)->Send(step.bytes));
                    break;
                case Step::Kind::Close:
                    clients.at(step.client)->ShutdownSending();
                    break;
                case Step::Kind::Answer:
                    // Reading the question first makes sure that the program has reached this very
                    // client, so the typed answer cannot go to another one's question.
                    EXPECT_EQ(program.ErrorLine(),
                              "connection from 127.0.0.1:" +
                                  std::to_string(clients.at(step.client)->LocalPort()) +
                                  ", accept? [Y/n]");
                    ASSERT_TRUE(terminal.Type(step.typed));
                    break;
                case Step::Kind::Await:
                    // The event must be the newest one. The condition is asked after each event
                    // added, so the wait stops right at it and leaves the events behind it for the
                    // next reading.
                    ASSERT_TRUE(
                        readUntil([&] { return !events.empty() && events.back() == step.typed; }));
                    break;
            }
        }
        // Stops at the expected number of events rather than at the end of the output. The result
        // is not needed: if fewer came, the comparison below shows which are missing.
        readUntil([&] { return events.size() >= c.events.size(); });
        EXPECT_EQ(events, c.events);
    }
}

}  // namespace

namespace {

// In plain form a framed record is a line like a read's, and its notes and the summary speak of
// records.
TEST(ListenFraming, PlainLinesNotesAndSummaryAreOfRecords) {
    // With one connection allowed the program ends by itself, so the test can check its exit
    // status and its summary.
    ListenProcess program({QStringLiteral("--framing=layout"), QStringLiteral("--diagnose"),
                           QStringLiteral("--accept=all"), QStringLiteral("--port"),
                           QStringLiteral("0"), QStringLiteral("--connections"),
                           QStringLiteral("1")});
    const std::uint16_t port = program.ListeningPort();
    ASSERT_NE(port, 0);
    LoopbackClient client(port);
    ASSERT_TRUE(client.Connected());
    // 52 bytes and 18 make the 70 of the summary. The 18 hold "bob" and zeros, less than the
    // 40-byte field, so the second record is both short and incomplete.
    ASSERT_TRUE(client.Send(Joined({kAlice, FirstBytes(kBob, 18)})));
    client.ShutdownSending();
    ASSERT_TRUE(program.WaitForEnd());
    EXPECT_EQ(program.ExitStatus(), 0);
    // The incomplete record is still written, as its first text, the colon and an empty second
    // text. The notes about it go to standard error, so they do not mix with the texts.
    EXPECT_EQ(program.RestOfOutput(), "alice:hello\nbob:\n");
    const std::string peer = "127.0.0.1:" + std::to_string(client.LocalPort());
    // The lines on standard error are taken one by one, so these checks also fix their order: a
    // line added or moved makes all those behind it fail.
    EXPECT_EQ(program.ErrorLine(), "request from " + peer);
    EXPECT_EQ(program.ErrorLine(), "accepted " + peer);
    EXPECT_EQ(program.ErrorLine(),
              "record 2: short_read: 18 bytes, fewer than the first text's "
              "field of 40");
    EXPECT_EQ(program.ErrorLine(),
              "record 2: incomplete: 18 bytes, and the connection ended (or left the client "
              "slot) before the record was whole, or it reached 1048576 bytes without its NUL");
    EXPECT_EQ(program.ErrorLine(), "closed " + peer);
    // Both notes belong to record 2, so short_read and incomplete are 1 each while one record of
    // the two remains without notes.
    EXPECT_EQ(program.ErrorLine(),
              "summary: 2 records, 70 bytes, 1 without notes; odd_length 0, first_ran_on 0, "
              "second_not_ended 0, bytes_after_end 0, short_read 1, looks_like_utf8 0, "
              "looks_like_utf16be 0, byte_order_mark 0, incomplete 1");
}

}  // namespace
