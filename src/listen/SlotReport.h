#pragma once
// The terminal program's view of the client slot: writes each read of the connection in the slot
// (or each record framed from its reads), its end, and its leaving the slot for a newer
// connection, with that connection's peer; judges each record when asked to, and tells the
// verdict and the ending of it.

#include <cstddef>
#include <string>

#include "listen/EventTime.h"
#include "listen/RecordFramer.h"
#include "listen/RecordTexts.h"
#include "net/ReceivedView.h"

class Ending;
class EventOutput;
class Verdict;

class SlotReport final : public ReceivedView {
public:
    // `judge`: each record's notes are found, for the output or the verdict.
    SlotReport(EventOutput& output, Ending& ending, Verdict& verdict, Framing framing, bool judge);

    // The slot holds a connection from `peer` now.
    void Holds(std::string peer);
    const std::string& Peer() const { return m_peer; }
    // `connection`, which the slot held until now, has left it for a newer one: writes the
    // record it had begun, as incomplete, and says so, with the bytes it had received that no
    // read took, counted without reading them.
    void Displaced(int connection);

    // The terminal has no box to show: the request is reported, and asked about, once its
    // connection is there and its client known (see ListenSocket).
    void AnnounceConnectionRequest() override {}
    // A read made just now.
    void ShowReceived(const unsigned char* bytes, int count) override;
    // A read made just now, also by a read-out that runs no events: writes it, or the records it
    // completes, and counts them towards the verdict and the end.
    void Received(const unsigned char* bytes, std::size_t count);
    // Writes the record the connection had begun, as incomplete, and the end of the connection
    // in the slot, and counts it towards the end.
    void ConnectionEnded() override;
    // At the program's end, however it ends: writes what the framer kept of the slot's record,
    // as incomplete, stamped with the time of the read that brought its last bytes.
    void FinishAtEnd();

private:
    // Writes one record; false once standard output has failed.
    bool ShowRecord(const unsigned char* bytes, std::size_t count, Arrival arrival);
    // Writes what the framer kept of the connection's last record, as incomplete.
    void FinishRecord();

    EventOutput& m_output;
    Ending& m_ending;
    Verdict& m_verdict;
    bool m_judge;
    std::string m_peer;
    RecordTexts m_texts;
    RecordFramer m_framer;
    // When the read being taken apart, or the last read, was made.
    EventTime m_readTime;
};
