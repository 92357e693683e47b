#pragma once
// Start-up without a window system to show anything on.

#include <QString>
#include <QtMessageHandler>

// While it lives (around the toolkit's start), a toolkit that can start on no window system (no
// display can be reached, or its platform plugin is not installed) does not abort the process
// unseen: its message still goes to standard error, the desktop is asked to show
// the layer's text PlatformTextId::NoWindowSystem as a notification, since a program started from a
// menu has no terminal, and the process ends with status 1. Other messages go on to the handler in
// force before.
class WindowSystemGuard {
public:
    // `appName` names the program in the notification (empty: the toolkit's application name);
    // `desktopEntry` (may be empty) is its desktop entry's name, which also names its icon.
    WindowSystemGuard(const QString& appName, const QString& desktopEntry);
    ~WindowSystemGuard();
    WindowSystemGuard(const WindowSystemGuard&) = delete;
    WindowSystemGuard& operator=(const WindowSystemGuard&) = delete;

private:
    QtMessageHandler m_previous;
};
