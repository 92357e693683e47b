#pragma once
// The window system the toolkit starts on when the user has not chosen one.

#include <string>

// What the environment says of the desktop session.
struct DisplaySession {
    bool platformChosen = false;  // QT_QPA_PLATFORM names a platform: the user's choice
    bool xDisplay = false;        // DISPLAY names an X server (XWayland on a Wayland desktop)
    bool waylandDisplay = false;  // WAYLAND_DISPLAY names a Wayland compositor
};

// The toolkit's platform list for `session` (tried in order), or empty to leave the choice to
// the toolkit. A platform the user chose stands. Otherwise an X server comes first: Wayland lets
// no window place or raise itself, so there dialogs would open wherever the compositor puts them
// and the main window could not stay on top. Wayland follows for when the X server cannot be
// reached, and is the platform when no X server is named.
std::string PlatformListFor(const DisplaySession& session);
// The session as this process's environment describes it.
DisplaySession CurrentDisplaySession();
