#pragma once
// What the terminal program writes about each event: in plain form, each read as a line on
// standard output and the rest as short lines on standard error; in JSON form, one object per
// line on standard output for every event. Every line is written whole as soon as it is made.

#include <sys/uio.h>
#include <cstddef>

#include <cstdint>
#include <string>
#include <string_view>

#include "listen/ReadLine.h"
#include "listen/RecordNotes.h"

enum class OutputFormat { Plain, Json };

// What each read's output shows beyond its line.
struct ReadDetail {
    // The read's bytes: a hex dump after the plain line, "hex" in the JSON object.
    bool hex = false;
    // Its notes (see RecordNotes): lines on standard error after the plain line, "notes" in
    // the JSON object; and the summary at the end.
    bool notes = false;
    // Plain output only (every JSON object has both): each line of an event, on either stream,
    // starts with its time (WritePlainTime) and a space; a read's line also with its peer and a
    // space, after the time. A hex dump's lines carry neither.
    bool timestamps = false;
    bool peers = false;
};

// What happened to a connection; the names are those of the JSON events.
enum class ConnectionEvent { Request, Accepted, Refused, Closed, Displaced };

class EventOutput {
public:
    // With framing, each "read" is a record the framing cut from the connection's bytes, and is
    // written and counted as one.
    EventOutput(OutputFormat format, int outputFd, int errorFd, ReadDetail detail = {},
                FramingKind framing = FramingKind::Read);

    // Each returns false once standard output has failed (see OutputError); nothing more is
    // written to it then. Failures of standard error are not looked at.
    //
    // The listening socket's real address and port: a line on standard error, and in JSON the
    // first object.
    bool Listening(std::string_view address, std::uint16_t port);
    bool Connection(ConnectionEvent event, std::string_view peer);
    // The connection from `peer` left the slot for a newer one, with `unread` bytes received
    // that no read took; nothing of it is ever shown again.
    bool Displaced(std::string_view peer, std::uint64_t unread);
    // At the end: what the connection from `peer` sent after it left the slot, never shown:
    // `bytes`, of them `records` whole records (reads, without framing).
    bool Unread(std::string_view peer, std::uint64_t bytes, std::uint64_t records);
    // One read from the connection in the client slot, or one record framed from its reads,
    // which arrived as `arrival` says and whose bytes were read at `time`: its bytes, its texts,
    // which are RecordTexts::Read of them, and its notes when they were judged.
    bool Read(std::string_view peer, const unsigned char* bytes, std::size_t count,
              const ReceivedParts& parts, const Arrival& arrival, EventTime time,
              const RecordDiagnosis* diagnosis = nullptr);
    // Between these two, the lines of reads (records) on standard output are held and go out
    // together: the records that one read completes are written in one go once the read has
    // been taken apart, rather than one write each. Release returns false once standard output
    // has failed.
    void HoldLines() { m_holding = true; }
    bool ReleaseLines();
    // A line on standard error, for the question before a connection is taken.
    void Say(std::string_view line);
    // With notes: the reads so far, their bytes and their notes, as a line on standard error,
    // and in JSON also as the last object on standard output (unless standard output has
    // failed). Unless `mayWait`, each goes only where it can be written without waiting, so
    // that an ending signal is not held up by a reader that does not read.
    void Summary(bool mayWait);

    // The errno with which writing to standard output failed (EPIPE: the reader left), or 0.
    int OutputError() const { return m_outputError; }
    // The reader of standard output has gone, seen without writing: nothing more is written to
    // it, as after a write that failed with EPIPE.
    void ReaderLeft();

    // The time of an event that is happening: read from the clock only when a line shows it.
    EventTime Now() const;

private:
    enum class Stream { Output, Error };
    bool WriteOutput(iovec* parts, int count);
    // Writes the lines held so far.
    bool WriteHeld();
    // Writes the line made in m_line.
    bool WriteLine(Stream stream);

    // The notes of a read on standard error, after its plain line.
    void WriteNotes(const RecordDiagnosis& diagnosis, std::size_t count, const ReceivedParts& parts,
                    EventTime time);
    // In plain output with timestamps, the time and a space, which start each line of an event.
    void AppendPlainLead(LineBuffer& line, EventTime time) const;

    OutputFormat m_format;
    int m_outputFd;
    int m_errorFd;
    ReadDetail m_detail;
    int m_outputError = 0;
    LineBuffer m_line;
    // What stands before a read's plain line: its time and peer, when asked for.
    LineBuffer m_readLead;
    ReadLine m_readLine;
    bool m_holding = false;
    LineBuffer m_held;
    // Also says how the output is framed.
    NoteTally m_tally;
};

// Writing whole lines to standard output and standard error, unbuffered: a line is out when its
// event has been handled, and a program that is killed has lost nothing it wrote.
// Writes every byte of `parts` to `fd`, however many calls that takes, also to a descriptor left
// non-blocking by whoever gave it. Returns 0, or the errno of the failure; when an ending signal
// (see EndSignals) interrupts a write, EINTR, with the rest unwritten. `parts` is used up.
int WriteAll(int fd, iovec* parts, int count);
int WriteAll(int fd, std::string_view bytes);
