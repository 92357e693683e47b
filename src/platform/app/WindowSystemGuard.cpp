#include "platform/app/WindowSystemGuard.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>

#include "platform/app/DesktopNotification.h"
#include "platform/base/PlatformText.h"
#include "platform/base/ResourceModule.h"
#include "platform/windows/QtText.h"

namespace {

struct Guarded {
    QtMessageHandler previous = nullptr;
    QString appName;
    QString desktopEntry;
};

Guarded g_guarded;

void HandleMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type != QtFatalMsg) {
        if (g_guarded.previous) g_guarded.previous(type, context, message);
        return;
    }
    std::fprintf(stderr, "%s\n",
                 qFormatLogMessage(type, context, message).toLocal8Bit().constData());
    std::fflush(stderr);
    const QString body = ToQString(LoadText(PlatformTextId::NoWindowSystem));
    // The toolkit has taken the program's name from its file by now.
    const QString name =
        g_guarded.appName.isEmpty() ? QCoreApplication::applicationName() : g_guarded.appName;
    NotifyDesktop(name, g_guarded.desktopEntry, name, body);
    // An abort would leave a core dump and, on some desktops, a crash report for a program that
    // did not crash.
    std::_Exit(EXIT_FAILURE);
}

}  // namespace

WindowSystemGuard::WindowSystemGuard(const QString& appName, const QString& desktopEntry) {
    g_guarded.appName = appName;
    g_guarded.desktopEntry = desktopEntry;
    m_previous = qInstallMessageHandler(HandleMessage);
    g_guarded.previous = m_previous;
}

WindowSystemGuard::~WindowSystemGuard() {
    qInstallMessageHandler(m_previous);
    g_guarded = Guarded();
}
