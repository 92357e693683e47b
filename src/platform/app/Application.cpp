#include "platform/app/Application.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>
#include <cstdlib>
#include <optional>

#include "platform/app/DisplayChoice.h"
#include "platform/app/Language.h"
#include "platform/app/RestartRegistration.h"
#include "platform/app/WindowSystemGuard.h"
#include "platform/base/AppName.h"
#include "platform/base/PlatformText.h"
#include "platform/dialogs/DialogWindow.h"
#include "platform/windows/User.h"

namespace {

Application* g_app = nullptr;

// The name the program's message boxes are captioned with.
void ShareAppName(const QString& name) {
    SetApplicationName(name.toStdU16String());
}

}  // namespace

Application::Application(const QString& name) : m_appName(name) {
    g_app = this;
    ShareAppName(m_appName);
    SetHelpCommand([this] { OnHelp(); });
}

Application::~Application() {
    if (g_app != this) return;
    g_app = nullptr;
    ShareAppName(QString());
    SetHelpCommand({});
}

bool Application::InitInstance() {
    if (m_registerForRestart) RegisterForRestart(m_arguments);
    return true;
}

int Application::ExitInstance() {
    return 0;
}

void Application::OnHelp() {
    if (QDesktopServices::openUrl(m_helpAddress)) return;
    ShowAppMessageBox(PlatformTextId::HelpFailed);
}

Application* CurrentApplication() {
    return g_app;
}

void StartApplication(int argc, char** argv) {
    Application* app = CurrentApplication();
    if (!app) return;
    // The file the process runs from; the toolkit reads it from the system, not from argv[0].
    const QFileInfo executable(QCoreApplication::applicationFilePath());
    if (app->m_appName.isEmpty()) app->m_appName = executable.completeBaseName();
    ShareAppName(app->m_appName);
    const QString page =
        app->m_manualPage.isEmpty() ? executable.completeBaseName() : app->m_manualPage;
    app->m_helpAddress = QUrl(QStringLiteral("man:%1(1)").arg(page));
    app->m_arguments.assign(argv + (argc > 0 ? 1 : 0), argv + argc);
    QCoreApplication::setApplicationName(app->m_appName);
    if (!app->m_desktopEntry.isEmpty()) QGuiApplication::setDesktopFileName(app->m_desktopEntry);
    // Before InitInstance, so that even the refusal of a second copy speaks the user's language.
    LoadLanguage([](const char* name) { return std::getenv(name); });
}

int RunApplication(int argc, char** argv) {
    char noName[] = "";
    char platformOption[] = "-platform";
    std::string platforms = PlatformListFor(CurrentDisplaySession());
    char* toolkitArgv[] = {argc > 0 && argv[0] ? argv[0] : noName, nullptr, nullptr, nullptr};
    int toolkitArgc = 1;
    if (!platforms.empty()) {
        toolkitArgv[toolkitArgc++] = platformOption;
        toolkitArgv[toolkitArgc++] = platforms.data();
    }
    Application* app = CurrentApplication();
    // The notice of a toolkit that cannot start is the first thing the program may say.
    LoadResourceLanguage([](const char* name) { return std::getenv(name); });
    // Only the toolkit's start needs the guard; after it the toolkit's messages are its own.
    std::optional<WindowSystemGuard> guard;
    guard.emplace(app ? app->AppName() : QString(), app ? app->DesktopEntry() : QString());
    QApplication application(toolkitArgc, toolkitArgv);
    guard.reset();
    // The program ends when InitInstance returns, never because its last window closed.
    QApplication::setQuitOnLastWindowClosed(false);

    if (!app) return -1;
    StartApplication(argc, argv);
    app->InitInstance();
    return app->ExitInstance();
}
