#pragma once
// The lines that tell what the notes of a record say (see RecordNotes): the explanation of each
// note on standard error, the notes in a JSON object, and the summary at the end. Standard
// library only.

#include <cstddef>
#include <cstdint>

#include "listen/EventTime.h"
#include "listen/LineBuffer.h"
#include "listen/RecordNotes.h"

// The line on standard error that explains `note` of read (or record) number `read`, with its
// line feed: "read 3: odd_length: ...", "record 3: ...".
void AppendNoteLine(LineBuffer& line, FramingKind framing, std::uint64_t read, Note note,
                    const RecordDiagnosis& diagnosis, std::size_t count,
                    const ReceivedParts& parts);
// The summary on standard error, and the JSON summary event, each with its line feed.
void AppendPlainSummary(LineBuffer& line, const NoteTally& tally);
void AppendJsonSummary(LineBuffer& line, const NoteTally& tally, EventTime time);
// The JSON list of `notes`: ["odd_length",...].
void AppendJsonNotes(LineBuffer& line, NoteSet notes);
