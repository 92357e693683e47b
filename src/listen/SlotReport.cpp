/*
 * Turns the reads of one connection at a time into output records, and passes each one written on
 * to the verdict and the ending. Bytes go from Received through the framer, which calls ShowRecord
 * for the records it hands out; the finishing methods send what it still keeps down the same path.
 * Output lines carry the peer last given to Holds, so Displaced has to run before Holds names the
 * newcomer.
 */
#include "listen/SlotReport.h"

#include <algorithm>

#include "listen/Ending.h"
#include "listen/EventOutput.h"
#include "listen/RecordNotes.h"
#include "listen/Verdict.h"
#include "platform/sockets/SocketProbes.h"

SlotReport::SlotReport(EventOutput& output, Ending& ending, Verdict& verdict, Framing framing,
                       bool judge)
    : m_output(output), m_ending(ending), m_verdict(verdict), m_judge(judge), m_framer(framing) {}

void SlotReport::Holds(std::string peer) {
    m_peer = std::move(peer);
}

void SlotReport::Displaced(int connection) {
    FinishRecord();
    if (m_ending.IsOver()) return;
    // A negative count would become a huge number in the unsigned cast below, so it is raised to
    // 0.
    const int unread = std::max(0, QueuedSocketBytes(connection));
    if (!m_output.Displaced(m_peer, static_cast<std::uint64_t>(unread))) m_ending.OutputGone();
}

void SlotReport::ShowReceived(const unsigned char* bytes, int count) {
    if (m_ending.IsOver()) return;
    Received(bytes, static_cast<std::size_t>(count));
    m_ending.EndIfQuiet();
}

void SlotReport::Received(const unsigned char* bytes, std::size_t count) {
    m_readTime = m_output.Now();
    // A read of a flood of small records completes thousands of them.
    if (m_framer.Framed()) m_output.HoldLines();
    // Once the program is over, the rest of the read is still written: its records came.
    m_framer.Take(bytes, count,
                  [this](const unsigned char* record, std::size_t size, Arrival arrival) {
                      return ShowRecord(record, size, arrival);
                  });
    if (m_framer.Framed() && !m_output.ReleaseLines()) m_ending.OutputGone();
}

bool SlotReport::ShowRecord(const unsigned char* bytes, std::size_t count, Arrival arrival) {
    const ReceivedParts parts = m_texts.Read(bytes, count);
    RecordDiagnosis diagnosis;
    // Without judging, the diagnosis stays default-made: the output gets nullptr and the verdict
    // its initial notes.
    if (m_judge) diagnosis = DiagnoseRecord(bytes, count, parts, m_framer.Kind(), arrival);
    if (!m_output.Read(m_peer, bytes, count, parts, arrival, m_readTime,
                       m_judge ? &diagnosis : nullptr)) {
        // A record that could not be written counts towards neither the verdict nor the ending.
        m_ending.OutputGone();
        return false;
    }
    m_verdict.Record(parts, diagnosis.notes);
    m_ending.RecordShown();
    return true;
}

void SlotReport::FinishRecord() {
    // Once the program is over, the kept bytes stay in the framer for FinishAtEnd, which makes no
    // such check.
    if (m_ending.IsOver()) return;
    FinishAtEnd();
}

void SlotReport::FinishAtEnd() {
    m_framer.Finish([this](const unsigned char* record, std::size_t size, Arrival arrival) {
        return ShowRecord(record, size, arrival);
    });
}

void SlotReport::ConnectionEnded() {
    FinishRecord();
    // Asked again because showing the last record may itself have ended the program.
    if (m_ending.IsOver()) return;
    if (!m_output.Connection(ConnectionEvent::Closed, m_peer)) m_ending.OutputGone();
    m_ending.ConnectionClosed();
}
