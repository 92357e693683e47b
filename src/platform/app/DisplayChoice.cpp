/*
 * Reads the session from the environment and, separately, maps it to a platform list by fixed
 * precedence.
 */
#include "platform/app/DisplayChoice.h"

#include <cstdlib>

namespace {

bool IsNamed(const char* variable) {
    const char* value = std::getenv(variable);
    // A variable set to an empty string counts as unset.
    return value && *value;
}

}  // namespace

std::string PlatformListFor(const DisplaySession& session) {
    if (session.platformChosen) return {};
    if (session.xDisplay) return "xcb;wayland";
    if (session.waylandDisplay) return "wayland";
    return {};
}

DisplaySession CurrentDisplaySession() {
    return {IsNamed("QT_QPA_PLATFORM"), IsNamed("DISPLAY"), IsNamed("WAYLAND_DISPLAY")};
}
