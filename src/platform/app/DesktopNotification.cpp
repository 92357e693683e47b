/*
 * Sends one Notify call over the session bus and blocks until the service replies, so the result
 * tells whether the message was accepted.
 */
#include "platform/app/DesktopNotification.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

namespace {

constexpr int kAnswerTimeoutMs = 3000;
constexpr int kServerDecidesExpiry = -1;

}  // namespace

bool NotifyDesktop(const QString& appName, const QString& desktopEntry, const QString& summary,
                   const QString& body) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    QDBusMessage notify = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    QVariantMap hints;
    if (!desktopEntry.isEmpty()) hints.insert(QStringLiteral("desktop-entry"), desktopEntry);
    // Notify fixes the order and types of these arguments: 0u replaces no earlier notification,
    // and the empty list offers no action buttons.
    notify << appName << 0u << desktopEntry << summary << body << QStringList() << hints
           << kServerDecidesExpiry;
    // A timeout comes back as an error message, so it yields false too.
    return bus.call(notify, QDBus::Block, kAnswerTimeoutMs).type() == QDBusMessage::ReplyMessage;
}
