#include "app/TarnwickApp.h"

#include "platform/app/Mutex.h"
#include "platform/base/ResourceModule.h"
#include "platform/sockets/SocketInit.h"
#include "platform/windows/QtText.h"
#include "platform/windows/User.h"
#include "ui/Resource.h"
#include "ui/TarnwickDlg.h"

namespace {

// Every copy of the program, under any file name, takes this name while it runs.
constexpr char16_t kSingleInstanceMutexName[] = u"{F6011180-07C2-4963-A957-2A119740CD27}";
// Where the name is kept when the session has no runtime directory: /tmp/tarnwick-<uid>.
constexpr char16_t kLockDirectoryName[] = u"tarnwick";

}  // namespace

CTarnwickApp theApp;

CTarnwickApp::CTarnwickApp() {
    m_dwRestartManagerSupportFlags = AFX_RESTART_MANAGER_SUPPORT_RESTART;
    m_pszAppID = u"io.github.tarnwick.Tarnwick";  // the name of the desktop entry
    AfxSetMutexDirectoryName(kLockDirectoryName);
}

BOOL CTarnwickApp::InitInstance() {
    // The handle is never closed: the name stays taken until the process has ended.
    CreateMutexW(nullptr, TRUE, kSingleInstanceMutexName);
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        ShowMessageBox(nullptr, ToQString(LoadText(IDS_ALREADY_RUNNING)), QString(),
                       QMessageBox::Information);
        return FALSE;
    }

    // Common controls: the toolkit's widgets need no start-up, the address control included.
    CWinApp::InitInstance();

    if (!AfxSocketInit()) {
        ShowAppMessageBox(IDS_SOCKETS_INIT_FAILED);
        return FALSE;
    }

    // Control container: the dialogs hold only the toolkit's own controls, nothing to host.
    // Shell manager: nothing uses the desktop shell's tree or list services, so none is made.
    // Registry key: the program stores no settings, so there is no place to name for them.

    CTarnwickDlg dlg;
    dlg.DoModal();
    return FALSE;
}
