#include "platform/controls/SpeakingTime.h"

namespace {

// From the durations eSpeak NG (Orca's voice on Debian) gives at its default rate, rounded up:
// the silence around an utterance with the word a screen reader says first (what it is reading:
// "notification"), a digit inside a number, a character of the CJK blocks, and anything else.
constexpr int kLeadInMs = 1500;
constexpr int kDigitMs = 500;
constexpr int kCjkMs = 350;
constexpr int kOtherMs = 90;

bool IsCjk(char16_t unit) {
    // From CJK Radicals to the end of the Hangul syllables, and the compatibility ideographs and
    // full-width forms; a surrogate pair counts once, through its high half.
    return (unit >= 0x2E80 && unit <= 0xD7AF) || (unit >= 0xF900 && unit <= 0xFAFF) ||
           (unit >= 0xFF00 && unit <= 0xFFEF) || (unit >= 0xD800 && unit <= 0xDBFF);
}

}  // namespace

int SpeakingMs(QStringView text) {
    int ms = kLeadInMs;
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        if (unit >= u'0' && unit <= u'9')
            ms += kDigitMs;
        else if (IsCjk(unit))
            ms += kCjkMs;
        else if (unit < 0xDC00 || unit > 0xDFFF)
            ms += kOtherMs;
    }
    return ms;
}
