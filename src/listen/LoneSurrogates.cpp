#include "listen/LoneSurrogates.h"

namespace {

bool IsSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDFFF;
}

bool IsHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool IsLowSurrogate(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

}  // namespace

bool HoldsLoneSurrogate(std::u16string_view units) {
    for (std::size_t at = 0; at < units.size(); ++at) {
        if (!IsSurrogate(units[at])) continue;
        if (!IsHighSurrogate(units[at]) || at + 1 == units.size() || !IsLowSurrogate(units[at + 1]))
            return true;
        ++at;
    }
    return false;
}
