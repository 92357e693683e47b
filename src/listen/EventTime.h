#pragma once
// When an event happened, and its two written forms. JSON: Unix time in seconds with six
// decimals, a number, which jq compares as it is and converts with todate or strftime. Plain
// lines: UTC in ISO 8601 with microseconds and a Z, which sorts as text and reads as a date.
// Standard library only: the fuzz target and the tests take it alone.

#include <cstddef>
#include <cstdint>

struct EventTime {
    // Since 1970-01-01 00:00:00 UTC. A time before that, or after the year 9999, is written as
    // the nearest moment between them.
    std::int64_t microseconds = 0;
};

// The system clock now: one read of it.
EventTime EventTimeNow();

// The most bytes either form takes.
constexpr std::size_t kMostTimeBytes = 32;
// Each writes its form at `out` and returns the end: "1781760614.123456" and
// "2026-06-18T05:30:14.123456Z".
char* WriteJsonTime(EventTime time, char* out);
char* WritePlainTime(EventTime time, char* out);
