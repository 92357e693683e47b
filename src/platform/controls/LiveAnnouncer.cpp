#include "platform/controls/LiveAnnouncer.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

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
        state.invisible = empty;
        state.offscreen = empty;
        return state;
    }
};

// The first kMaxUtteranceUnits units of `text`, a surrogate pair never split, with an ellipsis
// when something was left out.
QString UtteranceOf(std::u16string_view text) {
    std::size_t length = text.size();
    const bool cut = length > LiveAnnouncer::kMaxUtteranceUnits;
    if (cut) {
        length = LiveAnnouncer::kMaxUtteranceUnits;
        if (IsHighSurrogate(text[length - 1])) --length;
    }
    QString utterance(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(length));
    if (cut) utterance += QChar(0x2026);
    return utterance;
}

}  // namespace

LiveAnnouncer::LiveAnnouncer(std::function<std::u16string_view()> source)
    : m_notification(std::make_unique<Notification>()),
      m_source(std::move(source)),
      m_pace([this] { Announce(); }) {
    InstallAccessibleFor<Notification, NotificationAccessible>();
}

LiveAnnouncer::~LiveAnnouncer() = default;

void LiveAnnouncer::Changed() {
    if (QAccessible::isActive()) m_pace.Request();
}

QString LiveAnnouncer::Utterance() const {
    return static_cast<Notification*>(m_notification.get())->m_utterance;
}

void LiveAnnouncer::Announce() {
    const QString utterance = UtteranceOf(m_source());
    if (utterance.isEmpty()) return;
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
    m_pace.Pause(kQuietMs, Qt::CoarseTimer);
}
