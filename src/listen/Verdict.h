#pragma once
// What came, against what the command line expects: --count, --expect, --exactly and
// --expect-records, with the bytes that a displaced client sent and no one saw, and the client's
// own end when the program runs it. Decides the status of every end but a signal's, and says
// why a run failed: the first difference, then the counts.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "listen/RecordNotes.h"
#include "listen/RecordTexts.h"

struct Expectations {
    // At least this many records (reads, without framing).
    std::optional<std::uint64_t> count;
    // One record whose display text is this.
    std::optional<std::u16string> expect;
    // Exactly this many, each well formed.
    std::optional<std::uint64_t> exactly;
    // Exactly these records, in this order, each well formed: each a record's text as a plain
    // line writes it, escapes included, without its line end. `recordsFile` names where they
    // came from, for the report.
    std::optional<std::vector<std::string>> records;
    std::string recordsFile;
    // The program runs the client and ends with it: --count and --expect are judged then, and
    // every record must be well formed.
    bool endWithClient = false;
};

// How the client that the program ran ended.
struct ClientEnd {
    enum class Kind { Exited, Killed, NotStarted, StillRunning } kind = Kind::Exited;
    // Exited: its status; Killed: the signal; NotStarted: the errno.
    int value = 0;
};

class Verdict {
public:
    // `unit` is what a record is called in the report: "read" or "record".
    Verdict(Expectations expectations, const char* unit);

    // Whether the verdict asks whether each record is well formed, and so needs its notes.
    bool JudgesForm() const;
    // A record (a read, without framing) has been written; its texts are `parts` and its notes
    // `notes` (empty when not judged).
    void Record(const ReceivedParts& parts, NoteSet notes);
    // A client that left the client slot for a newer one sent `bytes` more, `records` of them
    // whole records, which were never shown.
    void Unread(std::uint64_t bytes, std::uint64_t records);
    // The client that the program ran has ended, as `end` says.
    void Client(ClientEnd end);
    // Reading stopped while the connections still brought bytes after the client was done.
    void CutOff() { m_cutOff = true; }

    // Whether --count or --expect has been met and nothing else must wait for the end, so that
    // the program may end at once.
    bool MetEarly() const;
    bool Passes() const;
    // Why the run failed, in lines without the program's name or a line end: the first
    // difference, what was wrong besides (the bytes still coming, those of displaced clients,
    // the client's end), and last the counts, starting with `when` ("at the timeout", ...).
    // Empty when it passes.
    std::vector<std::string> Reasons(std::string_view when) const;

private:
    bool CountOrExpectMet() const;
    bool ListsRecords() const { return m_expected.exactly || m_expected.records; }
    // How many records the list or --exactly expects.
    std::uint64_t Listed() const;

    Expectations m_expected;
    const char* m_unit;
    std::uint64_t m_shown = 0;
    std::uint64_t m_malformed = 0;
    bool m_expectSeen = false;
    // With --expect, the display text of the last record, as a plain line writes it.
    std::u16string m_lastText;
    // The first record that differs from what was expected, and how; empty when none has.
    std::string m_firstDifference;
    std::uint64_t m_unreadBytes = 0;
    std::uint64_t m_unreadRecords = 0;
    std::optional<ClientEnd> m_client;
    bool m_cutOff = false;
};
