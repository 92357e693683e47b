#pragma once
// Finding the surrogates of a text that are not half of a pair: those that a JSON line shows as
// U+FFFD (see WriteJsonText), and whose text it then gives as exact code units too.

#include <string_view>

// Whether `units` hold a surrogate that is not half of a pair: one that WriteJsonText replaces.
bool HoldsLoneSurrogate(std::u16string_view units);
