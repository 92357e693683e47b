#pragma once
// The time that tarnwick-listen writes on each event, checked and taken out, so that the rest of
// a line can be compared whole with what a test expects.

#include <string>

// A JSON event's line without its "time" member: the time must stand second, right after
// "event", as a number of seconds with six decimals no earlier than this test program's start
// and no later than now (a failure of the running test otherwise, with the line left whole).
std::string WithoutTime(const std::string& line);
// A plain line without the time that --timestamps puts before it: UTC in ISO 8601 with six
// decimals and a Z, then a space, in the same span of time.
std::string WithoutPlainTime(const std::string& line);
