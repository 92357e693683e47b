#pragma once
// The table of record cases, tests/data/record_cases.txt: for each case the bytes of one read and
// what every reading of the layout makes of them (where the record ends under the layout's
// framing, whether it is one well-formed record, the notes of --diagnose, the display text).
// The file's header says how it is written. Standard library only.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

struct RecordCase {
    std::string name;
    // Where the case starts in the file, for a failure to point at.
    int line = 0;
    std::vector<unsigned char> bytes;
    // The length of the record at the start of the bytes when records end at the second text's
    // NUL code unit; none when no such NUL comes.
    std::optional<std::size_t> end;
    bool wellFormed = false;
    // The names of the notes of --diagnose, in the order it lists them.
    std::vector<std::string> notes;
    // The display text's code units, exactly.
    std::u16string displayUnits;
    // The display text in UTF-8, each lone surrogate as U+FFFD, as JSON and Wireshark show it.
    std::string display;
};

// The cases of the table in the source tree, in the order of the file.
std::vector<RecordCase> LoadRecordCases();
// The cases of the file at `path`. Throws std::runtime_error, naming the file and the line, when
// the file cannot be read or a case is not written as the header says.
std::vector<RecordCase> LoadRecordCases(const std::string& path);
// Where the table in the source tree is.
std::string RecordCasesPath();

// `units` in UTF-8, each lone surrogate as U+FFFD.
std::string Utf8OfUnits(const std::u16string& units);
