/*
 * Turns each message box call into a request and hands it to the current CUser. One entry point
 * works out the caption and owner itself and fills in a missing icon, while the other passes on
 * what its caller gave. Unless another CUser is installed, a Qt box shows the request and blocks
 * until it is dismissed.
 */
#include "platform/MessageBox.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QString>

#include "platform/PlatformText.h"
#include "platform/QtText.h"
#include "platform/User.h"
#include "platform/WinApp.h"
#include "platform/Wnd.h"

namespace {

// A real modal box: exec() runs a nested event loop, so socket notifications keep coming.
class RealUser final : public CUser {
public:
    int ShowMessageBox(const MessageBoxRequest& request) override {
        QMessageBox box(request.owner);
        switch (request.type & MB_ICONMASK) {
            case MB_ICONINFORMATION:
                box.setIcon(QMessageBox::Information);
                break;
            case MB_ICONEXCLAMATION:
                box.setIcon(QMessageBox::Warning);
                break;
            default:
                box.setIcon(QMessageBox::NoIcon);
                break;
        }
        box.setWindowTitle(ToQString(request.caption));
        box.setText(ToQString(request.text));
        // Left to its default, Qt would render a text that looks like HTML as markup instead of
        // showing it literally.
        box.setTextFormat(Qt::PlainText);
        box.addButton(ToQString(kTextOkButton), QMessageBox::AcceptRole);
        box.exec();
        // Closing the box with Escape also counts as IDOK, so the result of exec() is not looked
        // at.
        return IDOK;
    }
};

CUser* g_installedUser = nullptr;

CString ApplicationName() {
    if (const CWinApp* app = AfxGetApp(); app && !app->AppName().IsEmpty()) return app->AppName();
    // Only the last suffix is dropped: a.b.exe gives a.b.
    return ToCString(QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName());
}

// The main window, or the modal window open over it (the newest one) when there is one.
QWidget* MainWindowOwner() {
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    const CWnd* main = AfxGetMainWnd();
    return main ? main->m_hWnd : nullptr;
}

}  // namespace

CUser& CurrentUser() {
    static RealUser realUser;
    return g_installedUser ? *g_installedUser : realUser;
}

// The pointer is borrowed, so `user` must outlive its installation; nullptr brings the Qt box
// back.
void SetCurrentUser(CUser* user) {
    g_installedUser = user;
}

int AfxMessageBox(const CString& text, UINT type, UINT /*helpId*/) {
    // MB_OK alone carries no icon bits and gets the exclamation icon; an icon already in `type`
    // stays.
    if ((type & MB_ICONMASK) == 0) type |= MB_ICONEXCLAMATION;
    MessageBoxRequest request;
    request.text = text;
    request.caption = ApplicationName();
    request.type = type;
    request.owner = MainWindowOwner();
    return CurrentUser().ShowMessageBox(request);
}

int MessageBoxW(CWnd* owner, const CString& text, const CString& caption, UINT type) {
    MessageBoxRequest request;
    request.text = text;
    request.caption = caption;
    request.type = type;
    request.owner = owner ? owner->m_hWnd : nullptr;
    return CurrentUser().ShowMessageBox(request);
}
