#pragma once
// Finding the surrogates of a text that are not half of a pair: those that a JSON line shows as
// U+FFFD (see WriteJsonText), and whose text it then gives as exact code units too. Every text of
// every JSON line is searched, so the search skips the units that are no surrogate a vector at a
// time, and looks at each surrogate it finds on its own.

#include <string_view>
#include <vector>

// Whether `units` hold a surrogate that is not half of a pair: one that WriteJsonText replaces.
// The fastest search this processor can run, chosen once.
bool HoldsLoneSurrogate(std::u16string_view units);

using HoldsLoneSurrogateFn = bool (*)(std::u16string_view units);

struct LoneSurrogateSearch {
    const char* name;
    HoldsLoneSurrogateFn holds;
};

// Every search this processor can run, the portable one (unit by unit) first and the fastest
// last; each gives the same answer for the same text, so tests check each of them against the
// portable one.
std::vector<LoneSurrogateSearch> AvailableLoneSurrogateSearches();
