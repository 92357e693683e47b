/*
 * Reads the system clock in microseconds and writes such a time as Unix seconds or as a UTC date.
 * Both writers clamp the time first, which keeps every field within its width, and return the end
 * of the text without adding a terminating null.
 */
#include "listen/EventTime.h"

#include <algorithm>
#include <charconv>
#include <chrono>

namespace {

constexpr std::int64_t kMicrosecondsPerSecond = 1000000;
// 9999-12-31T23:59:59.999999Z, the last moment with a four-digit year.
constexpr std::int64_t kLastMicrosecond = 253402300799999999;

std::int64_t Clamped(EventTime time) {
    return std::clamp<std::int64_t>(time.microseconds, 0, kLastMicrosecond);
}

// `value` in exactly `digits` decimal digits, with leading zeros.
char* WriteDigits(std::uint64_t value, int digits, char* out) {
    // Filled from the last digit backwards: 42 in six digits gives 000042. Digits beyond the width
    // would be dropped, so the value must fit.
    for (int i = digits - 1; i >= 0; --i) {
        out[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    return out + digits;
}

}  // namespace

EventTime EventTimeNow() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    return {std::chrono::duration_cast<std::chrono::microseconds>(since).count()};
}

char* WriteJsonTime(EventTime time, char* out) {
    const auto microseconds = static_cast<std::uint64_t>(Clamped(time));
    // After clamping, the seconds have at most 12 digits, so 20 characters are enough and the
    // conversion cannot fail.
    out = std::to_chars(out, out + 20, microseconds / kMicrosecondsPerSecond).ptr;
    *out++ = '.';
    return WriteDigits(microseconds % kMicrosecondsPerSecond, 6, out);
}

char* WritePlainTime(EventTime time, char* out) {
    using namespace std::chrono;
    const sys_time<microseconds> moment{microseconds(Clamped(time))};
    // Splits the moment into whole days and the time within the day: 90061000001 microseconds are
    // one day, 1:01:01 and 1 microsecond, written 1970-01-02T01:01:01.000001Z.
    const sys_days day = floor<days>(moment);
    const year_month_day date{day};
    const hh_mm_ss clock{moment - day};
    out = WriteDigits(static_cast<std::uint64_t>(static_cast<int>(date.year())), 4, out);
    *out++ = '-';
    out = WriteDigits(static_cast<unsigned>(date.month()), 2, out);
    *out++ = '-';
    out = WriteDigits(static_cast<unsigned>(date.day()), 2, out);
    *out++ = 'T';
    out = WriteDigits(static_cast<std::uint64_t>(clock.hours().count()), 2, out);
    *out++ = ':';
    out = WriteDigits(static_cast<std::uint64_t>(clock.minutes().count()), 2, out);
    *out++ = ':';
    out = WriteDigits(static_cast<std::uint64_t>(clock.seconds().count()), 2, out);
    *out++ = '.';
    out = WriteDigits(static_cast<std::uint64_t>(clock.subseconds().count()), 6, out);
    *out++ = 'Z';
    return out;
}
