// The program in the user's language, end to end: the main window, its menus and messages, the
// About box, a client announced and a record shown, in English; the toolkit's own edit menu of
// the port field in the window's language.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <map>
#include <memory>
#include <string>

#include "platform/app/Language.h"
#include "platform/windows/User.h"
#include "support/LoopbackClient.h"
#include "support/MainWindowSession.h"
#include "support/MenuText.h"
#include "support/ModalDriver.h"
#include "support/ReferenceDisplayText.h"
#include "ui/Resource.h"
#include "ui/TarnwickDlg.h"

namespace {

using Environment = std::map<std::string, std::string>;

const Environment kEnglishDesktop = {{"LANG", "en_US.UTF-8"}};
const Environment kChineseDesktop = {{"LANG", "zh_CN.UTF-8"}};
// With no variable set each lookup yields nullptr, and the program falls back to its own language,
// Chinese, just as it does for kChineseDesktop.
const Environment kCLocale = {};

// Runs LoadLanguage against a map instead of the process's real environment. A missing name gives
// nullptr, which is distinct from a variable set to an empty string. The pointer handed out refers
// to a string inside the map, so the map must outlive its use; the callers here pass
// namespace-scope constants.
std::string_view LoadLanguageFor(const Environment& environment) {
    return LoadLanguage([&environment](const char* name) -> const char* {
        const auto found = environment.find(name);
        return found == environment.end() ? nullptr : found->second.c_str();
    });
}

QWidget* Item(QWidget* window, int id) {
    return DialogControl(window, id);
}

// The texts of the popup menu that `open` opens, up to each one's tab; the menu is closed.
QStringList PopupTexts(const std::function<void()>& open) {
    QStringList texts;
    // The reader is set up before open() is called, because a menu that runs its own event loop
    // keeps open() from returning until the popup is closed. The action writes to the local list
    // by reference, so it has to run before this function returns.
    RunWhen([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); },
            [&texts] {
                auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                // An entry without text still adds an empty string, so the expected lists show
                // where such entries stand.
                for (const QAction* action : popup->actions()) texts << ShownMenuText(*action);
                popup->close();
            });
    open();
    return texts;
}

// The context menu that a right click on the dialog's free area opens.
QStringList SystemMenuTexts(QWidget* window) {
    return PopupTexts([window] {
        // Three pixels in from the right and bottom edges: a window of 400 by 300 gives (397,
        // 297). The event carries this point both in window and in screen coordinates.
        const QPoint free(window->width() - 3, window->height() - 3);
        QContextMenuEvent rightClick(QContextMenuEvent::Mouse, free, window->mapToGlobal(free));
        QApplication::sendEvent(window, &rightClick);
    });
}

// The edit menu the toolkit gives a text field, without the shortcuts after the tabs.
QStringList EditMenuTexts(QLineEdit* field) {
    // createStandardContextMenu hands the menu to the caller, so the unique_ptr deletes it. It is
    // read without being shown, which is why PopupTexts is not needed here.
    std::unique_ptr<QMenu> menu(field->createStandardContextMenu());
    QStringList texts;
    // Separators are left out, unlike in PopupTexts. Section 0 is the part before the first tab:
    // "&Undo\tCtrl+Z" becomes "&Undo", and a text without a tab stays whole.
    for (const QAction* action : menu->actions())
        if (!action->isSeparator()) texts << action->text().section(u'\t', 0, 0);
    return texts;
}

// Each test gets a fresh fixture, so the messages counted in session.user.shown are its own. The
// session is built before the test body loads a language, and TearDown resets the language while
// the session still exists.
class LanguageWindowTest : public ::testing::Test {
protected:
    // Back to the program's own language for the tests that follow in this process.
    void TearDown() override { LoadLanguageFor(kCLocale); }

    // Gives an empty string when no message was shown, so a comparison fails normally instead of
    // calling back() on an empty list.
    std::u16string LastMessage() const {
        return session.user.shown.empty() ? std::u16string()
                                          : session.user.shown.back().text.toStdU16String();
    }

    MainWindowSession session;
};

TEST_F(LanguageWindowTest, TheEnglishWindowNamesEveryControlAndMenuInEnglish) {
    ASSERT_EQ(LoadLanguageFor(kEnglishDesktop), "en");
    session.Run([&] {
        QWidget* window = session.Window();
        EXPECT_EQ(window->windowTitle(), u"Tarnwick"_qs);
        const struct {
            int id;
            QString text;  // empty: a control without a text of its own
            QString accessibleName;
        } controls[] = {
            {IDC_SERVER_ADDRESS, {}, u"Server address"_qs},
            {IDC_PORT, {}, u"Port"_qs},
            {IDC_START_SERVER, u"Start Server"_qs, u"Start Server"_qs},
            {IDC_STOP_SERVER, u"Stop Server"_qs, u"Stop Server"_qs},
            {IDC_RECEIVED_TEXT, {}, u"Received"_qs},
            {IDCANCEL, u"Cancel"_qs, u"Cancel"_qs},
        };
        for (const auto& control : controls) {
            QWidget* item = Item(window, control.id);
            // A failed assertion leaves only the lambda; the check after Run is still carried out.
            ASSERT_NE(item, nullptr) << control.id;
            EXPECT_EQ(item->accessibleName(), control.accessibleName) << control.id;
            // Only buttons have their text compared, so the empty text of the other rows is never
            // checked.
            if (auto* button = qobject_cast<QAbstractButton*>(item)) {
                EXPECT_EQ(button->text(), control.text) << control.id;
            }
        }
        QStringList fields;
        for (const QLineEdit* field : Item(window, IDC_SERVER_ADDRESS)->findChildren<QLineEdit*>())
            fields << field->accessibleName();
        // Compares order as well as names, so the four fields must be created from first to last.
        EXPECT_EQ(fields,
                  (QStringList{u"Field 1"_qs, u"Field 2"_qs, u"Field 3"_qs, u"Field 4"_qs}));

        // The Close entry is compared together with its tab and shortcut, and the empty QString
        // matches an entry without text.
        EXPECT_EQ(SystemMenuTexts(window), (QStringList{u"Mi&nimize"_qs, u"&Close\tAlt+F4"_qs,
                                                        QString(), u"&About Tarnwick..."_qs}));
        EXPECT_EQ(PopupTexts([&] {
                      const QPoint at(5, 5);
                      QWidget* box = Item(window, IDC_RECEIVED_TEXT);
                      QContextMenuEvent key(QContextMenuEvent::Keyboard, at, box->mapToGlobal(at));
                      QApplication::sendEvent(box, &key);
                  }),
                  (QStringList{u"&Copy"_qs, QString(), u"Select &All"_qs}));
    });
    // Opening the window and both menus must not raise a message box.
    EXPECT_TRUE(session.user.shown.empty());
}

TEST_F(LanguageWindowTest, TheEnglishWindowRefusesABadPortInEnglish) {
    ASSERT_EQ(LoadLanguageFor(kEnglishDesktop), "en");
    // One text that is no number, then one value on each side of the range. 70000 also exceeds 16
    // bits: cut down to them it would be 4464, a valid port, so the check has to come before any
    // such narrowing.
    const struct {
        std::u16string port;
        std::u16string message;
    } cases[] = {
        {u"abc", u"Please enter a positive integer."},
        {u"0", u"Please enter an integer between 1 and 65535."},
        {u"70000", u"Please enter an integer between 1 and 65535."},
    };
    session.Run([&] {
        for (const auto& c : cases) {
            session.SetPortText(c.port);
            session.Click(IDC_START_SERVER);
            EXPECT_EQ(LastMessage(), c.message);
            EXPECT_EQ(session.user.shown.back().icon, QMessageBox::Warning);
            EXPECT_FALSE(session.IsListening());
        }
    });
    // The last two cases expect the same message, so LastMessage alone could match the earlier
    // one; the count proves that each click raised its own.
    EXPECT_EQ(session.user.shown.size(), std::size(cases));
}

// The server's own message stays as it is; the record is shown as in every language.
TEST_F(LanguageWindowTest, TheEnglishWindowAnnouncesAClientAndShowsItsRecord) {
    ASSERT_EQ(LoadLanguageFor(kEnglishDesktop), "en");
    session.Run([&] {
        const std::uint16_t port = session.StartOnFreePort();
        ASSERT_NE(port, 0);
        LoopbackClient client(port);
        ASSERT_TRUE(client.Connected());
        // The announcement appears only as events are processed, so the message is read after this
        // wait.
        ASSERT_TRUE(RunEventsUntil([&] { return !session.user.shown.empty(); }));
        EXPECT_EQ(LastMessage(), u"Client Request Connection");
        ASSERT_TRUE(client.Send(RecordBytes(u"alice", u"hello")));
        EXPECT_TRUE(RunEventsUntil([&] { return session.ReceivedBoxText() == u"alice:hello"; }));
        session.Click(IDC_STOP_SERVER);
    });
    // Still one message: neither the record nor stopping with the client connected raised another.
    EXPECT_EQ(session.user.shown.size(), 1u);
}

TEST_F(LanguageWindowTest, TheEnglishAboutBoxAndMessageBox) {
    ASSERT_EQ(LoadLanguageFor(kEnglishDesktop), "en");
    session.Run([&] {
        session.WithAboutOpen([](QWidget* about) {
            EXPECT_EQ(about->windowTitle(), u"About Tarnwick"_qs);
            QStringList texts;
            QStringList names;
            for (const QLabel* label : about->findChildren<QLabel*>()) {
                if (!label->text().isEmpty()) texts << label->text();
                // A label with a picture is recognised by its pixmap and checked by its accessible
                // name.
                if (!label->pixmap().isNull()) names << label->accessibleName();
            }
            EXPECT_EQ(texts, (QStringList{u"Tarnwick, Version 1.0"_qs,
                                          u"Copyright (C) 2026 Tarnwick"_qs}));
            EXPECT_EQ(names, QStringList{u"Tarnwick"_qs});
            const auto buttons = about->findChildren<QAbstractButton*>();
            ASSERT_EQ(buttons.size(), 1);
            EXPECT_EQ(buttons[0]->text(), u"OK"_qs);
        });
    });

    // The real box, not the scripted user: its one button.
    SetCurrentUser(nullptr);
    QString button;
    // Set up before ShowAppMessageBox, which blocks until the button is clicked.
    RunWhen([] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); },
            [&button] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                ASSERT_EQ(box->buttons().size(), 1);
                // Read before the click, since the click closes the box.
                button = box->buttons()[0]->text();
                box->buttons()[0]->click();
            });
    ShowAppMessageBox(u"Failed"_qs);
    SetCurrentUser(&session.user);
    EXPECT_EQ(button, u"OK"_qs);
}

// The toolkit's edit menu speaks the window's language: Chinese for the program's own language,
// whatever the locale that chose it, English for English.
TEST_F(LanguageWindowTest, ThePortFieldsEditMenuSpeaksTheWindowsLanguage) {
    const QStringList chinese = {u"撤消(&U)"_qs, u"重做(&R)"_qs, u"剪切(&T)"_qs, u"复制(&C)"_qs,
                                 u"粘贴(&P)"_qs, u"删除"_qs,     u"全选"_qs};
    const QStringList english = {u"&Undo"_qs,  u"&Redo"_qs,  u"Cu&t"_qs,      u"&Copy"_qs,
                                 u"&Paste"_qs, u"Delete"_qs, u"Select All"_qs};
    // Chinese comes again after English, so the last case also shows that a loaded language can be
    // switched back.
    const struct {
        const Environment* environment;
        const QStringList* menu;
    } cases[] = {
        {&kChineseDesktop, &chinese},
        {&kEnglishDesktop, &english},
        {&kCLocale, &chinese},
    };
    for (const auto& c : cases) {
        // Loaded before the dialog is constructed, and each case builds a new dialog, so no window
        // carries over from the previous language.
        LoadLanguageFor(*c.environment);
        CTarnwickDlg dlg;
        RunModal(dlg, [&](QWidget* window) {
            auto* port = qobject_cast<QLineEdit*>(Item(window, IDC_PORT));
            ASSERT_NE(port, nullptr);
            EXPECT_EQ(EditMenuTexts(port), *c.menu);
            // Ends the modal run so that RunModal returns and the next case can start.
            dlg.EndDialog(IDCANCEL);
        });
    }
}

}  // namespace
