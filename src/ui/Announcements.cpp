#include "ui/Announcements.h"

#include "platform/base/ResourceModule.h"
#include "platform/controls/LiveAnnouncer.h"
#include "platform/windows/QtText.h"
#include "ui/Resource.h"

namespace {

// A read that begins at an odd byte of ASCII text in UTF-16LE takes each letter as the high byte
// of a unit: "hello" becomes U+6800 U+6500 U+6C00 U+6C00 U+6F00, Han-looking characters that a
// flood of records shows whenever the stream splits inside one. Said aloud they are seconds of
// nonsense. A real text of two or more such characters and nothing else is all but unknown.
bool IsShiftedAscii(std::u16string_view displayText) {
    std::size_t shifted = 0;
    for (const char16_t unit : displayText) {
        if (unit == u':') continue;  // the colon between the two texts is the window's own
        if ((unit & 0x00FF) != 0 || unit < 0x2000 || unit > 0x7E00) return false;
        ++shifted;
    }
    return shifted >= 2;
}

unsigned NotTextId(RecordLook look) {
    switch (look) {
        case RecordLook::Utf8:
            return IDS_RECORDS_UTF8;
        case RecordLook::Utf16Be:
            return IDS_RECORDS_UTF16BE;
        case RecordLook::OneUnitRepeated:
            return IDS_RECORDS_ONE_UNIT;
        case RecordLook::Text:
            break;
    }
    return 0;
}

}  // namespace

QString RecordsAnnouncement(std::uint64_t records, std::u16string_view newest, RecordLook look) {
    if (IsShiftedAscii(newest)) return ToQString(LoadText(IDS_RECORDS_COUNT)).arg(records);
    if (look != RecordLook::Text) return ToQString(LoadText(NotTextId(look))).arg(records);
    const QString text = LiveAnnouncer::Shortened(newest, kAnnouncedUnits);
    if (records <= 1) return text;
    return ToQString(LoadText(IDS_NEW_RECORDS)).arg(records) + text;
}

QString ListeningAnnouncement(const QString& address, std::uint32_t port) {
    return ToQString(LoadText(IDS_LISTENING_ON)).arg(address, QString::number(port));
}

QString StoppedAnnouncement() {
    return ToQString(LoadText(IDS_SERVER_STOPPED));
}
