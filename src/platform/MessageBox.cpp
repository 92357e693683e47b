#include "platform/MessageBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QString>

#include "platform/User.h"

namespace {

QString ToQString(const CString& text) {
    return QString(reinterpret_cast<const QChar*>(text.GetString()), text.GetLength());
}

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
        box.addButton(QStringLiteral(u"确定"), QMessageBox::AcceptRole);
        box.exec();
        return IDOK;
    }
};

CUser* g_installedUser = nullptr;

}  // namespace

CUser& CurrentUser() {
    static RealUser realUser;
    return g_installedUser ? *g_installedUser : realUser;
}

void SetCurrentUser(CUser* user) {
    g_installedUser = user;
}

int AfxMessageBox(const CString& text, UINT type, UINT /*helpId*/) {
    if ((type & MB_ICONMASK) == 0) type |= MB_ICONEXCLAMATION;
    MessageBoxRequest request;
    request.text = text;
    request.caption = CString(QCoreApplication::applicationName().toStdU16String());
    request.type = type;
    request.owner = QApplication::activeModalWidget() ? QApplication::activeModalWidget()
                                                      : QApplication::activeWindow();
    return CurrentUser().ShowMessageBox(request);
}
