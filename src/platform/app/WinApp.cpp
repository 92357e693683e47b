/*
 * Keeps the one application object reachable for the process and ties the message-box caption and
 * the help command to its lifetime. The constructor registers the object; AfxWinInit then fills in
 * what depends on the running toolkit and the command line. InitInstance comes after that, since
 * the restart registration uses the stored arguments.
 */
#include "platform/app/WinApp.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QUrl>
#include <cstdlib>

#include "platform/app/Language.h"
#include "platform/app/RestartRegistration.h"
#include "platform/base/MessageBox.h"
#include "platform/base/PlatformText.h"
#include "platform/dialogs/DialogWindow.h"
#include "platform/windows/QtText.h"
#include "platform/windows/User.h"

namespace {

CWinApp* g_app = nullptr;

}  // namespace

CWinApp::CWinApp(const char16_t* appName) : m_strAppName(appName) {
    g_app = this;
    AfxSetAppName(m_strAppName);
    // The handler holds a bare this, so the destructor must clear it. OnHelp is virtual, so an
    // override is what runs.
    SetHelpCommand([this] { OnHelp(); });
}

CWinApp::~CWinApp() {
    // An object that a later one has replaced leaves the newer registration alone.
    if (g_app != this) return;
    g_app = nullptr;
    AfxSetAppName(CString());
    SetHelpCommand({});
}

BOOL CWinApp::InitInstance() {
    if (m_dwRestartManagerSupportFlags & AFX_RESTART_MANAGER_SUPPORT_RESTART)
        RegisterForRestart(m_arguments);
    return TRUE;
}

int CWinApp::ExitInstance() {
    return 0;
}

void CWinApp::OnHelp() {
    const QString path = ToQString(m_strHelpFilePath.View());
    if (!path.isEmpty() && QFileInfo(path).isFile() &&
        QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        return;
    ShowAppMessageBox(PlatformTextId::HelpFailed);
}

CWinApp* AfxGetApp() {
    return g_app;
}

void AfxWinInit(int argc, char** argv) {
    CWinApp* app = AfxGetApp();
    if (!app) return;
    // The file the process runs from; the toolkit reads it from the system, not from argv[0].
    const QFileInfo executable(QCoreApplication::applicationFilePath());
    if (app->m_strAppName.IsEmpty()) app->m_strAppName = ToCString(executable.completeBaseName());
    AfxSetAppName(app->m_strAppName);
    // For /opt/demo/tool.bin this gives /opt/demo/tool.HLP; only the last extension is dropped.
    app->m_strHelpFilePath = ToCString(
        executable.dir().filePath(executable.completeBaseName() + QStringLiteral(".HLP")));
    // With argc 3 this keeps two arguments; with argc 0 the range is empty.
    app->m_arguments.assign(argv + (argc > 0 ? 1 : 0), argv + argc);
    QCoreApplication::setApplicationName(ToQString(app->m_strAppName.View()));
    if (app->m_pszAppID) QGuiApplication::setDesktopFileName(QString::fromUtf16(app->m_pszAppID));
    // Before InitInstance, so that even the refusal of a second copy speaks the user's language.
    AfxLoadLanguage([](const char* name) { return std::getenv(name); });
}
