#include "platform/app/WinMain.h"

#include <QApplication>
#include <optional>
#include <string>

#include "platform/app/DisplayChoice.h"
#include "platform/app/WinApp.h"
#include "platform/app/WindowSystemGuard.h"

int AfxWinMain(int argc, char** argv) {
    char noName[] = "";
    char platformOption[] = "-platform";
    std::string platforms = PlatformListFor(CurrentDisplaySession());
    char* toolkitArgv[] = {argc > 0 && argv[0] ? argv[0] : noName, nullptr, nullptr, nullptr};
    int toolkitArgc = 1;
    if (!platforms.empty()) {
        toolkitArgv[toolkitArgc++] = platformOption;
        toolkitArgv[toolkitArgc++] = platforms.data();
    }
    CWinApp* app = AfxGetApp();
    // Only the toolkit's start needs the guard; after it the toolkit's messages are its own.
    std::optional<CWindowSystemGuard> guard;
    guard.emplace(app ? QString::fromStdU16String(app->AppName().Str()) : QString(),
                  app && app->m_pszAppID ? QString::fromUtf16(app->m_pszAppID) : QString());
    QApplication application(toolkitArgc, toolkitArgv);
    guard.reset();
    // The program ends when InitInstance returns, never because its last window closed.
    QApplication::setQuitOnLastWindowClosed(false);

    if (!app) return -1;
    AfxWinInit(argc, argv);
    app->InitInstance();
    return app->ExitInstance();
}
