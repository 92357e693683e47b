#pragma once
// How long a screen reader takes to say a text at its usual rate, erring on the long side. A
// screen reader stops what it is saying for each new utterance it is given, so the next one has
// to wait this long or cut the last one off.

#include <QStringView>

// Milliseconds for a screen reader to say `text` as a notification with a speech synthesiser's
// default voice and rate: a number is
// said word by word ("twenty-four thousand nine hundred ninety-nine"), a Han character is a
// syllable of its own, a letter or a sign is a fraction of a word.
int SpeakingMs(QStringView text);
