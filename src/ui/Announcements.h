#pragma once
// What the main window says to a screen reader, in the window's language: the records that came
// in, and the server starting and stopping, which otherwise only the focus moving would tell.

#include <QString>
#include <cstdint>
#include <string_view>

#include "net/RecordEncoding.h"

// A record is read out to its first kAnnouncedUnits code units: enough to recognise it, short
// enough to be over before the next announcement.
inline constexpr std::size_t kAnnouncedUnits = 80;

// The newest record's text, after how many records came since the last announcement when that
// is more than one ("12 new records: alice:hello"); only how many when the text is one that
// nobody sent ("12 new records"): a read that began at an odd byte of text in ASCII. When the
// newest record's bytes, `look`, are not UTF-16LE text, how many and what they look like
// ("12 new records, not UTF-16LE text but UTF-8 or ASCII"): their characters would be seconds
// of nonsense, one Han character after another.
QString RecordsAnnouncement(std::uint64_t records, std::u16string_view newest,
                            RecordLook look = RecordLook::Text);
// "Listening on 127.0.0.1 port 6802".
QString ListeningAnnouncement(const QString& address, std::uint32_t port);
// "Server stopped".
QString StoppedAnnouncement();
