#pragma once
// A message for the user that needs no window: a notification of the desktop.

#include <QString>

// Asks the desktop's notification service (org.freedesktop.Notifications on the session bus) to
// show `summary` and `body` on behalf of `appName`, whose desktop entry is `desktopEntry` (its
// name without ".desktop"; empty when it has none), which also names its icon. Waits a few
// seconds at most for the service's answer; false when there is no session bus or no service
// took the notification.
bool NotifyDesktop(const QString& appName, const QString& desktopEntry, const QString& summary,
                   const QString& body);
