#pragma once
// Speaks a changing text to a screen reader without moving the focus, as a polite live region
// would. Neither the accessibility bus of Debian 12 (AT-SPI 2.46) nor Qt 6.4 has an announcement
// a screen reader acts on, and Orca speaks a text change only with a cause it can see (a key, a
// paste, the focus); what it does speak, whichever window has the focus, is a notification object
// that appears. So each utterance is a notification object, named by the text, reported as
// appearing. The object is a window of its own that is never shown: as a child of a control,
// Orca would first read that control and its text as the notification's context. Orca queues
// what it says and never cuts an utterance off, so it stays polite; a flood of changes is held to
// one utterance per half second, always the newest text, and an utterance to its first 200 code
// units.

#include <QString>
#include <functional>
#include <memory>
#include <string_view>

#include "platform/controls/PacedAction.h"

class QWidget;

class LiveAnnouncer final {
public:
    // `source` gives the text as it is at the moment it is to be spoken.
    explicit LiveAnnouncer(std::function<std::u16string_view()> source);
    ~LiveAnnouncer();
    LiveAnnouncer(const LiveAnnouncer&) = delete;
    LiveAnnouncer& operator=(const LiveAnnouncer&) = delete;

    // The text has changed. It is spoken now, or, within half a second of the last utterance,
    // when that half second is over, as it is by then. Costs nothing while no assistive
    // technology is active.
    void Changed();

    // The notification object's text: the last utterance.
    QString Utterance() const;
    // The longest utterance, in code units, before the mark that says it was cut.
    static constexpr std::size_t kMaxUtteranceUnits = 200;
    static constexpr int kQuietMs = 500;

private:
    void Announce();

    std::unique_ptr<QWidget> m_notification;
    std::function<std::u16string_view()> m_source;
    PacedAction m_pace;
};
