#include "support/EventTimes.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <cctype>
#include <chrono>
#include <string_view>

namespace {

double SecondsNow() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The clocks of the test and of the program it starts are one clock; the second of leeway is
// for the rounding of its readings, not for a clock that jumps.
const double g_testStart = SecondsNow() - 1;

bool IsDigits(std::string_view text) {
    if (text.empty()) return false;
    for (const char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

// Whether `seconds` is a moment between the test program's start and now.
bool IsRecent(double seconds) {
    return seconds >= g_testStart && seconds <= SecondsNow() + 1;
}

}  // namespace

std::string WithoutTime(const std::string& line) {
    constexpr std::string_view kHead = R"({"event":")";
    constexpr std::string_view kTime = R"(","time":)";
    const std::size_t nameEnd = line.find('"', kHead.size());
    if (!line.starts_with(kHead) || nameEnd == std::string::npos ||
        line.compare(nameEnd, kTime.size(), kTime) != 0) {
        ADD_FAILURE() << "no time second in " << line;
        return line;
    }
    const std::size_t numberAt = nameEnd + kTime.size();
    const std::size_t numberEnd = line.find_first_of(",}", numberAt);
    const std::string number = line.substr(numberAt, numberEnd - numberAt);
    const std::size_t point = number.find('.');
    if (point == std::string::npos || !IsDigits(number.substr(0, point)) ||
        number.size() - point - 1 != 6 || !IsDigits(number.substr(point + 1)) ||
        !IsRecent(std::stod(number))) {
        ADD_FAILURE() << "not a recent time in seconds with six decimals: " << number;
        return line;
    }
    return line.substr(0, nameEnd + 1) + line.substr(numberEnd);
}

std::string WithoutPlainTime(const std::string& line) {
    // 2026-06-18T05:30:14.123456Z and a space.
    constexpr std::size_t kLength = 27;
    // Seconds and the Z, without the fraction, which Qt reads to milliseconds only.
    const QDateTime time =
        QDateTime::fromString(QString::fromStdString(line.substr(0, 19) + "Z"), Qt::ISODate);
    if (line.size() <= kLength || line[kLength - 1] != 'Z' || line[kLength] != ' ' ||
        line[19] != '.' || !IsDigits(line.substr(20, 6)) || !time.isValid()) {
        ADD_FAILURE() << "no time in ISO 8601 with microseconds before " << line;
        return line;
    }
    const double seconds =
        static_cast<double>(time.toSecsSinceEpoch()) + std::stod(line.substr(19, 7));
    if (!IsRecent(seconds)) ADD_FAILURE() << "not a recent time: " << line;
    return line.substr(kLength + 1);
}
