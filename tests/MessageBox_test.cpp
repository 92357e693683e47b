// Message boxes: caption, icon and owner as the program's boxes get them, and the real box.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include "platform/app/Application.h"
#include "platform/base/MessageBox.h"
#include "platform/windows/User.h"
#include "support/ModalDriver.h"
#include "support/ScriptedUser.h"

namespace {

// The server core's boxes come through AfxMessageBox, the window side's through
// ShowAppMessageBox: both are captioned with the program's name, and a box that asks for no icon
// gets the exclamation icon.
TEST(MessageBox, TheProgramsBoxesGetTheIconAskedForAndTheProgramsName) {
    ScriptedUser user;
    EXPECT_EQ(AfxMessageBox(CString(u"Failed")), IDOK);
    EXPECT_EQ(AfxMessageBox(CString(u"Note"), MB_OK | MB_ICONINFORMATION), IDOK);
    EXPECT_EQ(AfxMessageBox(CString(u"Warned"), MB_OK | MB_ICONEXCLAMATION), IDOK);
    ShowAppMessageBox(u"Failed"_qs);
    ShowAppMessageBox(u"Note"_qs, QMessageBox::Information);
    const struct {
        const char16_t* text;
        QMessageBox::Icon icon;
    } expected[] = {
        {u"Failed", QMessageBox::Warning},   {u"Note", QMessageBox::Information},
        {u"Warned", QMessageBox::Warning},   {u"Failed", QMessageBox::Warning},
        {u"Note", QMessageBox::Information},
    };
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

TEST(MessageBox, TheProgramsBoxIsOwnedByTheModalWindowOpenNow) {
    ScriptedUser user;
    Application app(u"Named"_qs);
    QWidget main;
    main.setWindowModality(Qt::ApplicationModal);
    main.show();
    AfxMessageBox(CString(u"to the main window"));
    ShowAppMessageBox(u"to the main window"_qs);

    QWidget modal(&main, Qt::Dialog);
    modal.setWindowModality(Qt::ApplicationModal);
    modal.show();
    AfxMessageBox(CString(u"to the modal window"));
    ShowAppMessageBox(u"to the modal window"_qs);
    modal.hide();
    main.hide();
    AfxMessageBox(CString(u"to no window"));
    ShowAppMessageBox(u"to no window"_qs);

    ASSERT_EQ(user.shown.size(), 6u);
    for (const MessageBoxRequest& box : user.shown) EXPECT_EQ(box.caption, u"Named"_qs);
    for (std::size_t i : {0u, 1u}) EXPECT_EQ(user.shown[i].owner, &main);
    for (std::size_t i : {2u, 3u}) EXPECT_EQ(user.shown[i].owner, &modal);
    for (std::size_t i : {4u, 5u}) EXPECT_EQ(user.shown[i].owner, nullptr);
}

TEST(MessageBox, ABoxWithItsOwnCaptionShowsWhatItIsGiven) {
    ScriptedUser user;
    QWidget owner;
    ShowMessageBox(&owner, u"禁止开启相同程序!"_qs, QString(), QMessageBox::Information);
    ShowMessageBox(nullptr, u"text"_qs, u"caption"_qs, QMessageBox::NoIcon);
    ASSERT_EQ(user.shown.size(), 2u);
    EXPECT_EQ(user.shown[0].text, u"禁止开启相同程序!"_qs);
    EXPECT_TRUE(user.shown[0].caption.isEmpty());
    EXPECT_EQ(user.shown[0].icon, QMessageBox::Information);
    EXPECT_EQ(user.shown[0].owner, &owner);
    EXPECT_EQ(user.shown[1].caption, u"caption"_qs);
    EXPECT_EQ(user.shown[1].icon, QMessageBox::NoIcon);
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
