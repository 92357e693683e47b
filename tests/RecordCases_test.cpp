// Every reading of the record's layout in the program, checked against the one table of record
// cases (tests/data/record_cases.txt): where the framer ends a record, whether a read is one
// well-formed record, the notes of --diagnose and the window's display text. A reading that
// drifts from the others fails here on the case that shows it.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "listen/RecordFramer.h"
#include "listen/RecordNotes.h"
#include "listen/RecordTexts.h"
#include "net/ReceivedRecord.h"
#include "net/RecordEncoding.h"
#include "support/RecordCases.h"

namespace {

const std::vector<RecordCase>& Cases() {
    static const std::vector<RecordCase> cases = LoadRecordCases();
    return cases;
}

std::string Where(const RecordCase& c) {
    return RecordCasesPath() + ":" + std::to_string(c.line) + ": " + c.name;
}

// The bytes in a buffer of exactly their size, so that a reading that looks past the count is an
// AddressSanitizer error instead of a look at whatever follows.
std::unique_ptr<unsigned char[]> Exactly(const std::vector<unsigned char>& bytes) {
    auto exact = std::make_unique<unsigned char[]>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), exact.get());
    return exact;
}

struct FramedRecord {
    std::vector<unsigned char> bytes;
    bool complete;
};

// The records of the layout's framing for `bytes`, fed in reads cut at `cuts` (each cut an offset
// where a read ends), then the connection's end.
std::vector<FramedRecord> Frame(const std::vector<unsigned char>& bytes,
                                const std::vector<std::size_t>& cuts) {
    std::vector<FramedRecord> records;
    const auto keep = [&records](const unsigned char* record, std::size_t count, Arrival arrival) {
        records.push_back({{record, record + count}, arrival.complete});
        return true;
    };
    RecordFramer framer(Framing{FramingKind::Layout, 0});
    std::size_t at = 0;
    for (const std::size_t cut : cuts) {
        const auto read = Exactly({bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                   bytes.begin() + static_cast<std::ptrdiff_t>(cut)});
        framer.Take(read.get(), cut - at, keep);
        at = cut;
    }
    framer.Finish(keep);
    return records;
}

// Ways of cutting the bytes into reads: one read; every cut into two for a short case; and one
// byte a read, where the search for the NUL code unit carries over every unit's halves.
std::vector<std::vector<std::size_t>> Cuttings(std::size_t count) {
    std::vector<std::vector<std::size_t>> cuttings{{count}};
    if (count <= 200)
        for (std::size_t cut = 1; cut < count; ++cut) cuttings.push_back({cut, count});
    std::vector<std::size_t> bytewise;
    for (std::size_t cut = 1; cut <= count; ++cut) bytewise.push_back(cut);
    cuttings.push_back(bytewise);
    return cuttings;
}

TEST(RecordCases, TheFramerEndsEachRecordWhereTheTableSays) {
    for (const RecordCase& c : Cases()) {
        SCOPED_TRACE(Where(c));
        const auto bytes = Exactly(c.bytes);
        const std::size_t length = LayoutRecordLength(bytes.get(), c.bytes.size());
        EXPECT_EQ(length == 0 ? std::nullopt : std::optional<std::size_t>(length), c.end);
        for (const std::vector<std::size_t>& cuts : Cuttings(c.bytes.size())) {
            SCOPED_TRACE(cuts.size() == 2 ? "cut after byte " + std::to_string(cuts[0])
                                          : std::to_string(cuts.size()) + " reads");
            const std::vector<FramedRecord> records = Frame(c.bytes, cuts);
            ASSERT_FALSE(records.empty());
            const std::size_t end = c.end.value_or(c.bytes.size());
            EXPECT_EQ(records[0].bytes,
                      std::vector<unsigned char>(
                          c.bytes.begin(), c.bytes.begin() + static_cast<std::ptrdiff_t>(end)));
            EXPECT_EQ(records[0].complete, c.end.has_value());
            if (!c.end) {
                EXPECT_EQ(records.size(), 1u);
            }
        }
    }
}

TEST(RecordCases, TheWellFormedTestAgreesWithTheTable) {
    for (const RecordCase& c : Cases()) {
        const auto bytes = Exactly(c.bytes);
        EXPECT_EQ(IsOneWellFormedRecord(bytes.get(), c.bytes.size()), c.wellFormed) << Where(c);
    }
}

std::vector<std::string> NoteNames(NoteSet notes) {
    std::vector<std::string> names;
    for (std::size_t note = 0; note < kNoteCount; ++note)
        if (notes.Has(static_cast<Note>(note)))
            names.emplace_back(NoteName(static_cast<Note>(note)));
    return names;
}

TEST(RecordCases, DiagnoseGivesEachReadTheTablesNotes) {
    RecordTexts texts;
    for (const RecordCase& c : Cases()) {
        const auto bytes = Exactly(c.bytes);
        const ReceivedParts parts = texts.Read(bytes.get(), c.bytes.size());
        EXPECT_EQ(NoteNames(DiagnoseRecord(bytes.get(), c.bytes.size(), parts).notes), c.notes)
            << Where(c);
    }
}

TEST(RecordCases, TheDisplayTextIsTheTables) {
    RecordTexts texts;
    for (const RecordCase& c : Cases()) {
        SCOPED_TRACE(Where(c));
        const auto bytes = Exactly(c.bytes);
        const std::u16string display = FormatReceivedRecord(bytes.get(), c.bytes.size());
        EXPECT_EQ(display.size(), c.displayUnits.size());
        EXPECT_TRUE(display == c.displayUnits) << Utf8OfUnits(display.substr(0, 200));
        // tarnwick-listen's two texts of the same read make the same display text.
        EXPECT_TRUE(texts.Read(bytes.get(), c.bytes.size()).DisplayTextIs(c.displayUnits));
    }
}

}  // namespace
