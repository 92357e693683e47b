#include "ui/Announcements.h"

#include "platform/base/ResourceModule.h"
#include "platform/controls/LiveAnnouncer.h"
#include "platform/windows/QtText.h"
#include "ui/Resource.h"

QString RecordsAnnouncement(std::uint64_t records, std::u16string_view newest) {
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
