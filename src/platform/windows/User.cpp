#include "platform/windows/User.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QString>

#include "platform/base/AppName.h"
#include "platform/base/PlatformText.h"
#include "platform/windows/QtText.h"

namespace {

// A real modal box: exec() runs a nested event loop, so socket notifications keep coming.
class WidgetUser final : public User {
public:
    void ShowMessageBox(const MessageBoxRequest& request) override {
        QMessageBox box(request.owner);
        box.setIcon(request.icon);
        box.setWindowTitle(request.caption);
        box.setText(request.text);
        box.setTextFormat(Qt::PlainText);
        box.addButton(ToQString(LoadText(PlatformTextId::Ok)), QMessageBox::AcceptRole);
        // A box of no window of the program (the refusal of a second copy) opens while another
        // program's window may be kept above the rest (the first copy's): it goes above them too,
        // or it would take the keyboard unseen.
        if (!request.owner) box.setWindowFlag(Qt::WindowStaysOnTopHint);
        box.exec();
        // The owner takes the keyboard back, as it would from the system's own box; without a
        // window manager to do it, keys would reach no window and a screen reader would find
        // no active one.
        if (request.owner && request.owner->isVisible()) request.owner->activateWindow();
    }
};

User* g_installedUser = nullptr;

}  // namespace

User& CurrentUser() {
    static WidgetUser realUser;
    return g_installedUser ? *g_installedUser : realUser;
}

void SetCurrentUser(User* user) {
    g_installedUser = user;
}

void ShowMessageBox(QWidget* owner, const QString& text, const QString& caption,
                    QMessageBox::Icon icon) {
    CurrentUser().ShowMessageBox({text, caption, icon, owner});
}

void ShowAppMessageBox(const QString& text, QMessageBox::Icon icon) {
    ShowMessageBox(QApplication::activeModalWidget(), text, ToQString(ApplicationName()), icon);
}

void ShowAppMessageBox(unsigned textId, QMessageBox::Icon icon) {
    ShowAppMessageBox(ToQString(LoadText(textId)), icon);
}
