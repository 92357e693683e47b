// Message boxes: caption, icon and owner as the program's boxes get them, and the real box.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include "platform/app/Application.h"
#include "platform/windows/User.h"
#include "support/ModalDriver.h"
#include "support/ScriptedUser.h"

namespace {

// The program's boxes are captioned with its name, and a box that asks for no icon gets the
// exclamation icon.
TEST(MessageBox, TheProgramsBoxesGetTheIconAskedForAndTheProgramsName) {
    // While this object exists, each box is recorded in `shown` in call order, and the test runs
    // on without anyone to answer it.
    ScriptedUser user;
    ShowAppMessageBox(u"Failed"_qs);
    ShowAppMessageBox(u"Note"_qs, QMessageBox::Information);
    ShowAppMessageBox(u"Warned"_qs, QMessageBox::Warning);
    const struct {
        const char16_t* text;
        QMessageBox::Icon icon;
    } expected[] = {
        {u"Failed", QMessageBox::Warning},
        {u"Note", QMessageBox::Information},
        {u"Warned", QMessageBox::Warning},
    };
    // Stops the test on a wrong count, since the loop indexes `shown` by the positions in
    // `expected`.
    ASSERT_EQ(user.shown.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(user.shown[i].text, QString::fromUtf16(expected[i].text));
        EXPECT_EQ(user.shown[i].icon, expected[i].icon);
        // Without an application object: the executable's name without its extension.
        EXPECT_EQ(user.shown[i].caption, u"MessageBox_test"_qs);
        EXPECT_EQ(user.shown[i].owner, nullptr);
    }
}

// Each box looks up its owner at the time of the call, so the test changes which modal window is
// open between calls.
TEST(MessageBox, TheProgramsBoxIsOwnedByTheModalWindowOpenNow) {
    ScriptedUser user;
    Application app(u"Named"_qs);
    QWidget main;
    // Being modal is what makes this window an owner; the test expects the box to pick the active
    // modal window.
    main.setWindowModality(Qt::ApplicationModal);
    main.show();
    ShowAppMessageBox(u"to the main window"_qs);

    // Declared after its parent, so it is destroyed first and `main` does not try to delete a
    // stack object.
    QWidget modal(&main, Qt::Dialog);
    modal.setWindowModality(Qt::ApplicationModal);
    modal.show();
    ShowAppMessageBox(u"to the modal window"_qs);
    modal.hide();
    // With both windows hidden no modal window is left, so the third box has no owner.
    main.hide();
    ShowAppMessageBox(u"to no window"_qs);

    ASSERT_EQ(user.shown.size(), 3u);
    for (const MessageBoxRequest& box : user.shown) EXPECT_EQ(box.caption, u"Named"_qs);
    EXPECT_EQ(user.shown[0].owner, &main);
    EXPECT_EQ(user.shown[1].owner, &modal);
    EXPECT_EQ(user.shown[2].owner, nullptr);
}

TEST(MessageBox, ABoxWithItsOwnCaptionShowsWhatItIsGiven) {
    ScriptedUser user;
    QWidget owner;
    ShowMessageBox(&owner, u"禁止开启相同程序!"_qs, QString(), QMessageBox::Information);
    ShowMessageBox(nullptr, u"text"_qs, u"caption"_qs, QMessageBox::NoIcon);
    ASSERT_EQ(user.shown.size(), 2u);
    EXPECT_EQ(user.shown[0].text, u"禁止开启相同程序!"_qs);
    // An empty caption is passed on as it is, not replaced by the program's name.
    EXPECT_TRUE(user.shown[0].caption.isEmpty());
    EXPECT_EQ(user.shown[0].icon, QMessageBox::Information);
    EXPECT_EQ(user.shown[0].owner, &owner);
    EXPECT_EQ(user.shown[1].caption, u"caption"_qs);
    EXPECT_EQ(user.shown[1].icon, QMessageBox::NoIcon);
    EXPECT_EQ(user.shown[1].owner, nullptr);
}

// No ScriptedUser here, so a real QMessageBox opens.
TEST(MessageBox, TheRealBoxHasTheIconTheCaptionAndOneButtonOk) {
    bool seen = false;
    // Set up before the box is shown, because the call below returns only once the box is closed.
    RunWhen([] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); },
            [&] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                seen = true;
                EXPECT_EQ(box->text(), u"Failed to create"_qs);
                EXPECT_EQ(box->windowTitle(), u"MessageBox_test"_qs);
                EXPECT_EQ(box->icon(), QMessageBox::Warning);
                const QList<QAbstractButton*> buttons = box->buttons();
                ASSERT_EQ(buttons.size(), 1);
                EXPECT_EQ(buttons[0]->text(), u"确定"_qs);
                // Closes the box, which lets ShowAppMessageBox return.
                buttons[0]->click();
            });
    ShowAppMessageBox(u"Failed to create"_qs);
    // Without this, a callback that never ran would skip its checks unnoticed.
    EXPECT_TRUE(seen);
}

}  // namespace
