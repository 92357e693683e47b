#pragma once
// Speaks a changing text to a screen reader without moving the focus, as a polite live region
// would. Neither the accessibility bus of Debian 12 (AT-SPI 2.46) nor Qt 6.4 has an announcement
// a screen reader acts on, and Orca speaks a text change only with a cause it can see (a key, a
// paste, the focus); what it does speak, whichever window has the focus, is a notification object
// that appears. So each utterance is a notification object, named by the text, reported as
// appearing. The object is a window of its own that is never shown: as a child of a control,
// Orca would first read that control and its text as the notification's context. How often it
// speaks and how much is the caller's to decide: each utterance cuts off the one before (Orca
// stops speaking for a notification), so a caller that must not cut one off waits for
// MsUntilSpoken.

#include <QDeadlineTimer>
#include <QString>
#include <cstddef>
#include <memory>
#include <string_view>

class QWidget;

class LiveAnnouncer final {
public:
    LiveAnnouncer();
    ~LiveAnnouncer();
    LiveAnnouncer(const LiveAnnouncer&) = delete;
    LiveAnnouncer& operator=(const LiveAnnouncer&) = delete;

    // Speaks `utterance` now; nothing while no assistive technology is active, or when it is
    // empty.
    void Say(const QString& utterance);
    // The notification object's text: the last utterance.
    QString Utterance() const;
    // How long a screen reader may still be saying the last utterance (SpeakingMs); 0 once it
    // is over.
    int MsUntilSpoken() const;
    // Something else is being read now (a box has opened): the last utterance is cut off
    // already, and the next need not wait for it.
    void CutOff();

    // The first `units` code units of `text`, a surrogate pair never split, with an ellipsis
    // when something was left out.
    static QString Shortened(std::u16string_view text, std::size_t units);

private:
    std::unique_ptr<QWidget> m_notification;
    QDeadlineTimer m_spoken;
};
