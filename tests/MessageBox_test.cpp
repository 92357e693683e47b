// Message boxes: caption, icon and owner as the program's boxes get them, and the real box.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include "platform/app/WinApp.h"
#include "platform/base/MessageBox.h"
#include "platform/windows/User.h"
#include "support/ModalDriver.h"
#include "support/ScriptedUser.h"

namespace {

TEST(MessageBox, AfxMessageBoxAddsTheExclamationIconAndTheProgramsName) {
    ScriptedUser user;
    EXPECT_EQ(AfxMessageBox(CString(u"Failed")), IDOK);
    EXPECT_EQ(AfxMessageBox(CString(u"Note"), MB_OK | MB_ICONINFORMATION), IDOK);
    ASSERT_EQ(user.shown.size(), 2u);
    EXPECT_EQ(user.shown[0].text.View(), u"Failed");
    EXPECT_EQ(user.shown[0].type, MB_OK | MB_ICONEXCLAMATION);
    EXPECT_EQ(user.shown[1].type, MB_OK | MB_ICONINFORMATION);
    // Without an application object: the executable's name without its extension.
    EXPECT_EQ(user.shown[0].caption.View(), u"MessageBox_test");
    EXPECT_EQ(user.shown[0].owner, nullptr);
}

TEST(MessageBox, AfxMessageBoxIsOwnedByTheModalWindowOpenNow) {
    ScriptedUser user;
    CWinApp app(u"Named");
    QWidget main;
    main.setWindowModality(Qt::ApplicationModal);
    main.show();
    AfxMessageBox(CString(u"to the main window"));

    QWidget modal(&main, Qt::Dialog);
    modal.setWindowModality(Qt::ApplicationModal);
    modal.show();
    AfxMessageBox(CString(u"to the modal window"));
    modal.hide();
    main.hide();
    AfxMessageBox(CString(u"to no window"));

    ASSERT_EQ(user.shown.size(), 3u);
    EXPECT_EQ(user.shown[0].caption.View(), u"Named");
    EXPECT_EQ(user.shown[0].owner, &main);
    EXPECT_EQ(user.shown[1].owner, &modal);
    EXPECT_EQ(user.shown[2].owner, nullptr);
}

TEST(MessageBox, ABoxWithItsOwnCaptionShowsWhatItIsGiven) {
    ScriptedUser user;
    QWidget owner;
    EXPECT_EQ(ShowMessageBox(&owner, CString(u"禁止开启相同程序!"), CString(), MB_ICONINFORMATION),
              IDOK);
    EXPECT_EQ(ShowMessageBox(nullptr, CString(u"text"), CString(u"caption"), MB_OK), IDOK);
    ASSERT_EQ(user.shown.size(), 2u);
    EXPECT_EQ(user.shown[0].text.View(), u"禁止开启相同程序!");
    EXPECT_TRUE(user.shown[0].caption.IsEmpty());
    EXPECT_EQ(user.shown[0].type, MB_ICONINFORMATION);
    EXPECT_EQ(user.shown[0].owner, &owner);
    EXPECT_EQ(user.shown[1].caption.View(), u"caption");
    EXPECT_EQ(user.shown[1].type, MB_OK);
    EXPECT_EQ(user.shown[1].owner, nullptr);
}

TEST(MessageBox, TheRealBoxHasTheIconTheCaptionAndOneButtonOk) {
    bool seen = false;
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
                buttons[0]->click();
            });
    EXPECT_EQ(AfxMessageBox(CString(u"Failed to create")), IDOK);
    EXPECT_TRUE(seen);
}

}  // namespace
