/*
 * Say stores the utterance in a widget that is never shown, reports that widget as hidden, renamed
 * and shown again, and starts a deadline as long as the speaking should take. The events carry no
 * text: NotificationAccessible reads name and visibility from the widget when asked, so the
 * utterance must be in place before the last two are sent. MsUntilSpoken reads the deadline and
 * CutOff ends it early.
 */
#include "platform/controls/LiveAnnouncer.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

#include "platform/controls/SpeakingTime.h"
#include "platform/windows/AccessibleFactory.h"

namespace {

bool IsHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

// Holds the utterance; never shown on the screen.
class Notification final : public QWidget {
public:
    Notification() : QWidget(nullptr, Qt::Tool) { setFocusPolicy(Qt::NoFocus); }
    QString m_utterance;
};

class NotificationAccessible final : public QAccessibleWidget {
public:
    explicit NotificationAccessible(Notification* notification)
        : QAccessibleWidget(notification, QAccessible::Notification) {}

    QString text(QAccessible::Text type) const override {
        if (type == QAccessible::Name) return static_cast<Notification*>(widget())->m_utterance;
        return QAccessibleWidget::text(type);
    }
    // Shown to assistive technology while it holds an utterance, never on the screen.
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        const bool empty = static_cast<Notification*>(widget())->m_utterance.isEmpty();
        // The base class calls a widget that is not on the screen invisible, so both flags are
        // overwritten here; otherwise the notification would never count as showing.
        state.invisible = empty;
        state.offscreen = empty;
        return state;
    }
};

}  // namespace

QString LiveAnnouncer::Shortened(std::u16string_view text, std::size_t units) {
    std::size_t length = text.size();
    const bool cut = length > units;
    if (cut) {
        length = units;
        // A cut right after a high surrogate would leave half a character, so that half goes too:
        // a text of "ab" and one pair, cut at 3 units, becomes "ab" and the ellipsis. The ellipsis
        // comes on top of `units`.
        if (length > 0 && IsHighSurrogate(text[length - 1])) --length;
    }
    QString shortened(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(length));
    if (cut) shortened += QChar(0x2026);
    return shortened;
}

LiveAnnouncer::LiveAnnouncer() : m_notification(std::make_unique<Notification>()) {
    InstallAccessibleFor<Notification, NotificationAccessible>();
}

LiveAnnouncer::~LiveAnnouncer() = default;

QString LiveAnnouncer::Utterance() const {
    return static_cast<Notification*>(m_notification.get())->m_utterance;
}

int LiveAnnouncer::MsUntilSpoken() const {
    // A deadline never set has already expired, so this is 0 before the first utterance as well.
    return static_cast<int>(m_spoken.remainingTime());
}

void LiveAnnouncer::CutOff() {
    m_spoken.setRemainingTime(0);
}

void LiveAnnouncer::Say(const QString& utterance) {
    // Returning here leaves the last utterance and its deadline as they were.
    if (!QAccessible::isActive() || utterance.isEmpty()) return;
    auto* notification = static_cast<Notification*>(m_notification.get());
    // The object disappears and appears again with the new text, as a new notification would.
    if (!notification->m_utterance.isEmpty()) {
        QAccessibleEvent hide(notification, QAccessible::ObjectHide);
        QAccessible::updateAccessibility(&hide);
    }
    notification->m_utterance = utterance;
    QAccessibleEvent name(notification, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&name);
    QAccessibleEvent show(notification, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&show);
    // Counted anew from now, whatever was left of the last one: "12" takes 1500 + 2 * 500 = 2500
    // ms.
    m_spoken.setRemainingTime(SpeakingMs(utterance));
}
