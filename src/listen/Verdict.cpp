/*
 * Keeps a running tally of what came and turns it into a pass or fail and a list of reasons.
 * Record counts each record as it is written and judges it at once, so the first difference is
 * stored as finished text and the records themselves are not kept. Unread and Client only store
 * what they are told. Passes and Reasons read this state without changing it, so their answer is
 * final only after the last of those calls; MetEarly can be asked while records still come.
 */
#include "listen/Verdict.h"

#include <csignal>
#include <cstring>

#include "listen/LineBuffer.h"
#include "listen/LineEncoding.h"

namespace {

// The longest piece of a text that a reason quotes, in code units, and in bytes of a line.
constexpr std::size_t kQuotedUnits = 80;
constexpr std::size_t kQuotedBytes = 160;

// `units` as a plain line writes them.
std::string PlainText(std::u16string_view units) {
    LineBuffer line;
    line.AppendEncoded(units, WritePlainText);
    return std::string(line.Data(), line.Size());
}

// The display text of a record as its plain line writes it, without the line end.
std::string LineText(const ReceivedParts& parts) {
    // The two texts are escaped separately and joined by a bare colon, the form in which Record
    // compares them with the expected list.
    return PlainText(parts.first) + ":" + PlainText(parts.second);
}

// `text`, cut to kQuotedUnits, in quotes, as a plain line writes it.
std::string Quoted(std::u16string_view text) {
    // The cut is made before escaping, so the quoted text can be longer than 80 characters where
    // escapes are written.
    std::string quoted = "\"" + PlainText(text.substr(0, kQuotedUnits));
    return quoted + (text.size() > kQuotedUnits ? "...\"" : "\"");
}

// A plain line's text, cut to kQuotedBytes where a character starts, in quotes.
std::string QuotedLine(std::string_view line) {
    if (line.size() <= kQuotedBytes) return "\"" + std::string(line) + "\"";
    // Bytes of the form 10xxxxxx continue a UTF-8 character. If a three-byte character fills bytes
    // 158 to 160, the cut steps back from 160 to 158 and the quote keeps bytes 0 to 157.
    std::size_t cut = kQuotedBytes;
    while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
    return "\"" + std::string(line.substr(0, cut)) + "...\"";
}

std::string Counted(std::uint64_t count, std::string_view unit) {
    return std::to_string(count) + " " + std::string(unit) + (count == 1 ? "" : "s");
}

std::string NamesOf(NoteSet notes) {
    std::string names;
    for (std::size_t note = 0; note < kNoteCount; ++note) {
        if (!notes.Has(static_cast<Note>(note))) continue;
        if (!names.empty()) names += ", ";
        names += NoteName(static_cast<Note>(note));
    }
    return names;
}

}  // namespace

// Only the pointer `unit` is kept, so its string must outlive the verdict; a literal does.
Verdict::Verdict(Expectations expectations, const char* unit)
    : m_expected(std::move(expectations)), m_unit(unit) {}

bool Verdict::JudgesForm() const {
    return ListsRecords() || m_expected.endWithClient;
}

// Call only when ListsRecords() holds: without a list, `exactly` is dereferenced unchecked. A list
// takes precedence over --exactly.
std::uint64_t Verdict::Listed() const {
    return m_expected.records ? m_expected.records->size() : *m_expected.exactly;
}

void Verdict::Record(const ReceivedParts& parts, NoteSet notes) {
    ++m_shown;
    // Notes count against a record only when form is judged; with --count or --expect alone they
    // are ignored.
    const bool malformed = JudgesForm() && !notes.Empty();
    if (malformed) ++m_malformed;
    if (m_expected.expect) {
        if (parts.DisplayTextIs(*m_expected.expect)) m_expectSeen = true;
        m_lastText.assign(parts.first);
        m_lastText += u':';
        m_lastText += parts.second;
    }
    // Only the first difference is kept. The counting above must come before this return, or the
    // totals would stop at that difference.
    if (!m_firstDifference.empty() || !JudgesForm()) return;
    // m_shown already includes this record: with three listed, the fourth gives 4 > 3. Testing
    // this first also keeps the index m_shown - 1 below within the list.
    const bool beyond = ListsRecords() && m_shown > Listed();
    // A record of --exactly that is well formed needs no text: it is neither compared nor quoted.
    if (!beyond && !m_expected.records && !malformed) return;
    const std::string which = std::string(m_unit) + " " + std::to_string(m_shown);
    const std::string text = LineText(parts);
    const std::string notesText = malformed ? " (notes: " + NamesOf(notes) + ")" : "";
    if (beyond) {
        m_firstDifference = which + " is one more than " +
                            (m_expected.records ? m_expected.recordsFile + " lists"
                                                : std::string("--exactly expects")) +
                            ": " + QuotedLine(text) + notesText;
    } else if (m_expected.records && text != (*m_expected.records)[m_shown - 1]) {
        m_firstDifference = which + " is " + QuotedLine(text) + notesText + " where " +
                            m_expected.recordsFile + " has " +
                            QuotedLine((*m_expected.records)[m_shown - 1]);
    } else if (malformed) {
        // Reached with a list only when the text matches, so a record with the right text still
        // fails for its form.
        m_firstDifference = which + ", " + QuotedLine(text) + ", is not well formed" + notesText;
    }
}

void Verdict::Unread(std::uint64_t bytes, std::uint64_t records) {
    m_unreadBytes += bytes;
    m_unreadRecords += records;
}

void Verdict::Client(ClientEnd end) {
    m_client = end;
}

bool Verdict::CountOrExpectMet() const {
    // Either one is enough: with --count 5 and --expect, a matching second record meets the
    // expectation though only two have come.
    return (m_expected.count && m_shown >= *m_expected.count) ||
           (m_expected.expect && m_expectSeen);
}

bool Verdict::MetEarly() const {
    // A list or --exactly can't be met early, because one record too many may still come.
    return !ListsRecords() && !m_expected.endWithClient && CountOrExpectMet();
}

bool Verdict::Passes() const {
    // With neither option given, CountOrExpectMet() is false, so it must not be asked.
    if ((m_expected.count || m_expected.expect) && !CountOrExpectMet()) return false;
    // The count catches records that are missing, which leave no first difference behind.
    if (ListsRecords() && (m_shown != Listed() || !m_firstDifference.empty())) return false;
    if (m_malformed > 0 || m_unreadBytes > 0 || m_cutOff) return false;
    return !m_client || (m_client->kind == ClientEnd::Kind::Exited && m_client->value == 0);
}

std::vector<std::string> Verdict::Reasons(std::string_view when) const {
    if (Passes()) return {};
    // Built first but added last, after the particular reasons. For example, 3 records under
    // --count 5 give "3 records had come of the 5 that --count expects" after `when`.
    std::string first = std::string(when) + ", " + Counted(m_shown, m_unit) + " had come";
    if (m_expected.count && m_shown < *m_expected.count)
        first += " of the " + std::to_string(*m_expected.count) + " that --count expects";
    if (m_expected.exactly)
        first += " of the " + std::to_string(*m_expected.exactly) + " that --exactly expects";
    if (m_expected.records)
        first += " of the " + std::to_string(m_expected.records->size()) + " that " +
                 m_expected.recordsFile + " lists";
    if (m_malformed > 0) first += " (" + std::to_string(m_malformed) + " not well formed)";
    if (m_expected.expect && !m_expectSeen) {
        first += std::string(m_expected.count ? " and" : ",") + " none of them was " +
                 Quoted(*m_expected.expect) + " (--expect)";
        if (m_shown > 0) first += "; the last was " + Quoted(m_lastText);
    }
    std::vector<std::string> reasons;
    if (!m_firstDifference.empty()) {
        reasons.push_back(m_firstDifference);
    } else if (m_expected.records && m_shown < m_expected.records->size()) {
        // All that came matched, so m_shown is the index of the first missing entry: after 2 of 3
        // records, entry 2 is reported as number 3.
        reasons.push_back(std::string(m_unit) + " " + std::to_string(m_shown + 1) +
                          " is missing: " + m_expected.recordsFile + " has " +
                          QuotedLine((*m_expected.records)[m_shown]));
    }
    if (m_cutOff) reasons.push_back("bytes were still coming; what came after was not read");
    if (m_unreadBytes > 0) {
        // The unit's name also tells whether framing is on; without it there are no whole records
        // to count.
        const bool framed = std::string_view(m_unit) == "record";
        reasons.push_back("a client sent " + Counted(m_unreadBytes, "byte") +
                          (framed ? " (" + Counted(m_unreadRecords, "whole record") + ")" : "") +
                          " after a newer connection took the client slot from it; they were "
                          "never shown");
    }
    if (m_client) {
        switch (m_client->kind) {
            case ClientEnd::Kind::Exited:
                if (m_client->value != 0)
                    reasons.push_back("the client exited with status " +
                                      std::to_string(m_client->value));
                break;
            case ClientEnd::Kind::Killed:
                reasons.push_back("the client was killed by signal " +
                                  std::to_string(m_client->value) + " (" +
                                  ::strsignal(m_client->value) + ")");
                break;
            case ClientEnd::Kind::NotStarted:
                reasons.push_back(std::string("the client could not be started: ") +
                                  std::strerror(m_client->value));
                break;
            case ClientEnd::Kind::StillRunning:
                reasons.push_back("the client was still running; it was killed");
                break;
        }
    }
    reasons.push_back(first);
    return reasons;
}
