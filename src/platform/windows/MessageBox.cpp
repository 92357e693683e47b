#include "platform/base/MessageBox.h"

#include "platform/windows/User.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QString>

#include "platform/base/PlatformText.h"
#include "platform/windows/QtText.h"

namespace {

// A real modal box: exec() runs a nested event loop, so socket notifications keep coming.
class WidgetUser final : public CUser {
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
        box.setTextFormat(Qt::PlainText);
        box.addButton(ToQString(AfxLoadString(AFX_IDS_OK)), QMessageBox::AcceptRole);
        box.exec();
        // The owner takes the keyboard back, as it would from the system's own box; without a
        // window manager to do it, keys would reach no window and a screen reader would find
        // no active one.
        if (request.owner && request.owner->isVisible()) request.owner->activateWindow();
        return IDOK;
    }
};

CUser* g_installedUser = nullptr;

}  // namespace

CUser& CurrentUser() {
    static WidgetUser realUser;
    return g_installedUser ? *g_installedUser : realUser;
}

void SetCurrentUser(CUser* user) {
    g_installedUser = user;
}

int AfxMessageBox(const CString& text, UINT type, UINT /*helpId*/) {
    if ((type & MB_ICONMASK) == 0) type |= MB_ICONEXCLAMATION;
    MessageBoxRequest request;
    request.text = text;
    request.caption = AfxGetAppName();
    request.type = type;
    // The dialog open now (the newest one): the main window, or the box or dialog over it.
    request.owner = QApplication::activeModalWidget();
    return CurrentUser().ShowMessageBox(request);
}

int ShowMessageBox(QWidget* owner, const CString& text, const CString& caption, UINT type) {
    MessageBoxRequest request;
    request.text = text;
    request.caption = caption;
    request.type = type;
    request.owner = owner;
    return CurrentUser().ShowMessageBox(request);
}
