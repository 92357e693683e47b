#include "app/TarnwickApp.h"

#include "platform/app/SingleInstanceLock.h"
#include "platform/base/ResourceModule.h"
#include "platform/sockets/Socket.h"
#include "platform/windows/QtText.h"
#include "platform/windows/User.h"
#include "ui/Resource.h"
#include "ui/TarnwickDlg.h"

namespace {

// Every copy of the program, under any file name, takes this name while it runs.
constexpr char kSingleInstanceLockName[] = "{F6011180-07C2-4963-A957-2A119740CD27}";
// Where the name is kept when the session has no runtime directory: /tmp/tarnwick-<uid>.
constexpr char kLockDirectoryName[] = "tarnwick";

}  // namespace

CTarnwickApp theApp;

CTarnwickApp::CTarnwickApp() {
    m_registerForRestart = true;
    SetDesktopEntry(QStringLiteral("io.github.tarnwick.Tarnwick"));
    // F1 opens tarnwick(1), under whatever file name the program runs.
    SetManualPage(QStringLiteral("tarnwick"));
    SetLockDirectoryName(kLockDirectoryName);
}

bool CTarnwickApp::InitInstance() {
    // The lock is never given back: the name stays taken until the process has ended.
    if (TakeSingleInstanceLock(kSingleInstanceLockName) == LockResult::HeldElsewhere) {
        ShowMessageBox(nullptr, ToQString(LoadText(IDS_ALREADY_RUNNING)), QString(),
                       QMessageBox::Information);
        m_exitCode = kExitAlreadyRunning;
        return false;
    }

    // Common controls: the toolkit's widgets need no start-up, the address control included.
    Application::InitInstance();

    if (!StartSockets()) {
        ShowAppMessageBox(IDS_SOCKETS_INIT_FAILED);
        m_exitCode = kExitSocketsFailed;
        return false;
    }

    // Control container: the dialogs hold only the toolkit's own controls, nothing to host.
    // Shell manager: nothing uses the desktop shell's tree or list services, so none is made.
    // Registry key: the program stores no settings, so there is no place to name for them.

    CTarnwickDlg dlg;
    dlg.DoModal();
    return false;
}

int CTarnwickApp::ExitInstance() {
    Application::ExitInstance();
    return m_exitCode;
}
