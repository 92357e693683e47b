#pragma once
// The seam to the person in front of the program. Every message box goes through the current
// User: the real one shows a modal box with its own event loop; tests install a scripted user
// that records what it is shown and decides when to dismiss it.

#include <QMessageBox>
#include <QString>

class QWidget;

struct MessageBoxRequest {
    QString text;
    QString caption;  // empty: the desktop's default title
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QWidget* owner = nullptr;  // the window the box is modal to, or none
};

class User {
public:
    virtual ~User() = default;
    // Shows the box and returns once the person has dismissed it with its one button, 确定.
    // While it is open the thread's events keep being dispatched, socket notifications included.
    virtual void ShowMessageBox(const MessageBoxRequest& request) = 0;
};

// The user now in charge; the real one unless a test has installed another.
User& CurrentUser();
// Installs `user` (not owned) in place of the real one; nullptr restores the real one.
void SetCurrentUser(User* user);

// A box owned by `owner` (nullptr: none) with `caption` (empty: the desktop's default title).
void ShowMessageBox(QWidget* owner, const QString& text, const QString& caption,
                    QMessageBox::Icon icon);
// The program's own box: captioned with the application's name and modal to the dialog open now
// (the main window, or the box or dialog over it; none when none is open).
void ShowAppMessageBox(const QString& text, QMessageBox::Icon icon = QMessageBox::Warning);
// The same with the text `textId` of the program's strings or the layer's own.
void ShowAppMessageBox(unsigned textId, QMessageBox::Icon icon = QMessageBox::Warning);
