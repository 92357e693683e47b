// Dialogs made from templates: keys and closing, focus and tab order, the system menu, data
// exchange and its failures, placement, and what happens when a template cannot be made.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/app/Application.h"
#include "platform/base/ResourceModule.h"
#include "platform/controls/LargeTextView.h"
#include "platform/dialogs/DataExchange.h"
#include "platform/dialogs/Dialog.h"
#include "platform/windows/DialogTemplate.h"
#include "platform/windows/DialogUnits.h"
#include "platform/windows/SystemMenu.h"
#include "support/MenuText.h"
#include "support/ModalDriver.h"
#include "support/ScriptedUser.h"

namespace {

// These numbers tie a test to a row of kDialogs. The failure test asks for 999, so that number
// must stay out of the table.
constexpr unsigned IDD_TEST = 200;
constexpr unsigned IDD_TEST_DEFAULT_BUTTON = 201;
constexpr unsigned IDD_TEST_UNKNOWN_CONTROL = 202;
constexpr unsigned IDD_TEST_CHILD = 203;
constexpr int IDC_NUMBER = 1001;
constexpr int IDC_GO = 1002;
constexpr int IDC_TEXT = 1003;
constexpr int IDC_LOOSE = 1004;
// No template holds this id. It stands for a control that an exchange wants but the dialog does
// not have.
constexpr int IDC_MISSING = 1999;

constexpr std::uint32_t kTab = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
// WS_SYSMENU and WS_MINIMIZEBOX decide the two entries, minimise and close, that the system menu
// tests expect. Changing either flag changes those lists.
constexpr std::uint32_t kDialogStyle =
    WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | DS_MODALFRAME | DS_SETFONT;

// The dialogs' texts, by number as in a program's string table.
constexpr unsigned IDS_CANCEL = 300;
constexpr unsigned IDS_NUMBER = 301;
constexpr unsigned IDS_GO_KEY = 302;
constexpr unsigned IDS_TEXT = 303;
constexpr unsigned IDS_A_AND_B = 304;
constexpr unsigned IDS_LOOSE = 305;
constexpr unsigned IDS_GO = 306;
constexpr unsigned IDS_OK = 307;
constexpr unsigned IDS_CAPTION_TEST = 308;
constexpr unsigned IDS_CAPTION_DEFAULT = 309;
constexpr unsigned IDS_CAPTION_UNKNOWN = 310;
constexpr unsigned IDS_CAPTION_CHILD = 311;

// The order of the rows is the tab order. IDCANCEL comes first and so gets the first focus, then
// Tab visits IDC_NUMBER, IDC_GO and IDC_TEXT. IDC_LOOSE has no WS_TABSTOP, which is why it is left
// out of that walk. No button here is a default button, so Enter in an edit box falls back to IDOK
// although the dialog has no such button.
constexpr DialogItemTemplate kItems[] = {
    {IDCANCEL, ControlKind::Button, IDS_CANCEL, 0, 150, 80, 50, 14, kTab, 0, 0},
    {IDC_NUMBER, ControlKind::Edit, 0, 0, 6, 6, 40, 14, kTab | WS_BORDER | ES_AUTOHSCROLL, 0,
     IDS_NUMBER},
    {IDC_GO, ControlKind::Button, IDS_GO_KEY, 0, 60, 6, 50, 14, kTab, 0, 0},
    {IDC_TEXT, ControlKind::Edit, 0, 0, 6, 26, 194, 40,
     kTab | WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_READONLY, 0, IDS_TEXT},
    {IDC_STATIC, ControlKind::Static, IDS_A_AND_B, 0, 6, 70, 60, 8, WS_CHILD | WS_VISIBLE, 0, 0},
    {IDC_LOOSE, ControlKind::Edit, 0, 0, 120, 6, 40, 14, WS_CHILD | WS_VISIBLE | WS_BORDER, 0,
     IDS_LOOSE},
};

// The default button has an id other than IDOK, so a test can tell a click on it from the plain
// IDOK command. There is no IDC_TEXT here, which is why TestDialog::ExchangeData checks for that
// control before using it.
constexpr DialogItemTemplate kDefaultButtonItems[] = {
    {IDC_NUMBER, ControlKind::Edit, 0, 0, 6, 6, 40, 14, kTab | WS_BORDER, 0, IDS_NUMBER},
    {IDC_GO, ControlKind::Button, IDS_GO, 0, 60, 6, 50, 14, kTab | BS_DEFPUSHBUTTON, 0, 0},
};

// A control of a kind that cannot be made, which has to fail the whole dialog rather than leave a
// gap in it.
constexpr DialogItemTemplate kUnknownControlItems[] = {
    {IDC_GO, ControlKind::Unknown, 0, 0, 6, 6, 50, 14, kTab, 0, 0},
};

constexpr DialogItemTemplate kChildItems[] = {
    {IDOK, ControlKind::Button, IDS_OK, 0, 10, 10, 50, 14, kTab | BS_DEFPUSHBUTTON, 0, 0},
};

// The position is 0, 0, which the centring test depends on. The size of 206 x 100 leaves a strip 6
// units wide to the right of the controls and 6 units high below them, where the right-click test
// finds free area.
constexpr DialogTemplate kTestDialog{kDialogStyle,    0, 0, 0,     206, 100,   IDS_CAPTION_TEST,
                                     u"MS Shell Dlg", 9, 0, false, 1,   kItems};
constexpr DialogTemplate kDefaultButtonDialog{
    kDialogStyle,       0, 0, 0, 120, 30, IDS_CAPTION_DEFAULT, u"MS Shell Dlg", 9, 0, false, 1,
    kDefaultButtonItems};
constexpr DialogTemplate kUnknownControlDialog{
    kDialogStyle,        0, 0, 0, 120, 30, IDS_CAPTION_UNKNOWN, u"MS Shell Dlg", 9, 0, false, 1,
    kUnknownControlItems};
// Also at 0, 0, but run with an owner, so it is centred over that owner instead of the screen.
constexpr DialogTemplate kChildDialog{WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT,
                                      0,
                                      0,
                                      0,
                                      70,
                                      34,
                                      IDS_CAPTION_CHILD,
                                      u"MS Shell Dlg",
                                      9,
                                      0,
                                      false,
                                      1,
                                      kChildItems};

// The ampersands matter: "&Go" marks G as the access key and has to give the accessible name "Go",
// while the doubled one in "A && B" stands for a single visible ampersand.
constexpr StringResource kStrings[] = {
    {IDS_CANCEL, u"取消"},
    {IDS_NUMBER, u"数"},
    {IDS_GO_KEY, u"&Go"},
    {IDS_TEXT, u"文本"},
    {IDS_A_AND_B, u"A && B"},
    {IDS_LOOSE, u"松"},
    {IDS_GO, u"Go"},
    {IDS_OK, u"确定"},
    {IDS_CAPTION_TEST, u"Test"},
    {IDS_CAPTION_DEFAULT, u"Default"},
    {IDS_CAPTION_UNKNOWN, u"Unknown"},
    {IDS_CAPTION_CHILD, u"Child"},
};

constexpr DialogResource kDialogs[] = {
    {IDD_TEST, &kTestDialog},
    {IDD_TEST_DEFAULT_BUTTON, &kDefaultButtonDialog},
    {IDD_TEST_UNKNOWN_CONTROL, &kUnknownControlDialog},
    {IDD_TEST_CHILD, &kChildDialog},
};
// The fixture hands out the address of this object, which stays valid because it has static
// storage, as do the tables it refers to.
constexpr ResourceModule kModule{kDialogs, kStrings, {}, "zh_CN", {}};

// A dialog with a number, a text, a button and counters of what reached its handlers.
class TestDialog : public Dialog {
public:
    explicit TestDialog(unsigned id = IDD_TEST) : Dialog(id) {}

    // The first exchange shows these starting values. Tests that cancel or reject input check that
    // 42 is still here afterwards, so their own input must not read as 42.
    std::uint32_t m_number = 42;
    QString m_text = u"text"_qs;
    int m_goClicks = 0;
    int m_numberEdits = 0;
    int m_exchanges = 0;
    bool m_exchangeMissingControl = false;
    // Set before DoModal, this would fail the opening exchange; set from the driver, it fails a
    // later ReadData.
    bool m_throwInExchange = false;

    // The handlers are connected before the base class runs, so that the counters would also catch
    // signals sent while the fields are first filled. Window() is the context object of each
    // connection, so the connections end with the window although the lambdas hold this.
    bool OnInitDialog() override {
        if (auto* go = Control<QPushButton>(IDC_GO))
            QObject::connect(go, &QPushButton::clicked, Window(), [this] { ++m_goClicks; });
        if (auto* number = Control<QLineEdit>(IDC_NUMBER))
            QObject::connect(number, &QLineEdit::textEdited, Window(), [this] { ++m_numberEdits; });
        return Dialog::OnInitDialog();
    }

protected:
    // One function serves both directions, ShowData and ReadData. The order counts: the number
    // goes first, so when it is rejected the text is not read and m_text keeps its value. The
    // counter is raised before anything can fail, so it includes exchanges that break off.
    void ExchangeData(DataExchange& exchange) override {
        ++m_exchanges;
        if (m_throwInExchange) throw std::bad_alloc();
        if (m_exchangeMissingControl) exchange.Number(Control<QLineEdit>(IDC_MISSING), m_number);
        exchange.Number(Control<QLineEdit>(IDC_NUMBER), m_number);
        if (auto* text = Control<LargeTextView>(IDC_TEXT)) exchange.Text(text, m_text);
    }
};

// Callers use the result without a check, so the id must belong to the template that is open.
QWidget* Item(QWidget* window, int id) {
    return DialogControl(window, id);
}

// The cast gives null for a control of another class, so this suits ids of single-line edit boxes
// such as IDC_NUMBER.
QLineEdit* Edit(QWidget* window, int id) {
    return qobject_cast<QLineEdit*>(Item(window, id));
}

// The key goes straight to the focused widget, past the window system's route through the window.
// Some widget must have the focus, which in turn needs an active window. Tests about menu keys
// send to windowHandle() instead, because there the route itself matters.
void PressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(QApplication::focusWidget(), key, modifiers);
}

// Counts the windows that are shown while it exists.
class ShowSpy final : public QObject {
public:
    // A filter on the application object sees the events of all objects in its thread, so the spy
    // need not know the window beforehand. It has to be constructed before the dialog runs.
    ShowSpy() { qApp->installEventFilter(this); }
    ~ShowSpy() override { qApp->removeEventFilter(this); }
    int windowsShown = 0;

protected:
    // Child widgets get Show events as well, so isWindow() leaves them out. The isWidgetType()
    // test must come first, since it is what makes the static_cast valid. Returning false lets
    // every event go on to its receiver.
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::Show && object->isWidgetType() &&
            static_cast<QWidget*>(object)->isWindow())
            ++windowsShown;
        return false;
    }
};

// The resource module is global state: it is set for each test and cleared again, so no test
// inherits it from another. The member user records the message boxes in user.shown, which starts
// empty because gtest builds a new fixture for each test.
class DialogTest : public ::testing::Test {
protected:
    void SetUp() override { SetResourceModule(&kModule); }
    void TearDown() override { SetResourceModule(nullptr); }
    ScriptedUser user;
};

TEST_F(DialogTest, EnterIssuesIdokUnlessAPushButtonHasTheFocus) {
    struct Case {
        int focus;
        int result;  // kDriverEndedDialog: still open afterwards
        int goClicks;
    };
    // Enter in the read-only multi-line box also means IDOK. On IDC_GO it clicks the button and
    // leaves the dialog open, and on IDCANCEL it clicks that button, which closes the dialog.
    const Case cases[] = {
        {IDC_NUMBER, IDOK, 0},
        {IDC_TEXT, IDOK, 0},
        {IDC_GO, kDriverEndedDialog, 1},
        {IDCANCEL, IDCANCEL, 0},
    };
    for (const Case& c : cases) {
        TestDialog dlg;
        const int result = RunModal(dlg, [&](QWidget* window) {
            Item(window, c.focus)->setFocus();
            PressKey(Qt::Key_Return);
            RunEventsFor(20);
            // The driver ends the dialog only if Enter did not, so the result tells the two
            // outcomes apart: IDOK or IDCANCEL came from the key, kDriverEndedDialog means the
            // dialog was still open.
            if (!dlg.IsEnding()) dlg.EndDialog(kDriverEndedDialog);
        });
        EXPECT_EQ(result, c.result) << "focus on " << c.focus;
        EXPECT_EQ(dlg.m_goClicks, c.goClicks) << "focus on " << c.focus;
    }
    EXPECT_TRUE(user.shown.empty());
}

TEST_F(DialogTest, EnterGoesToTheDefaultPushButton) {
    TestDialog dlg(IDD_TEST_DEFAULT_BUTTON);
    RunModal(dlg, [&](QWidget* window) {
        Item(window, IDC_NUMBER)->setFocus();
        // This is the Enter key of the keypad, which Qt reports as a different key from Return;
        // both must reach the default button.
        PressKey(Qt::Key_Enter, Qt::KeypadModifier);
        EXPECT_EQ(dlg.m_goClicks, 1);
        EXPECT_FALSE(dlg.IsEnding());
        dlg.EndDialog(IDCANCEL);
    });
}

TEST_F(DialogTest, EnterReadsTheFieldsAndStaysOpenWhenTheyAreRejected) {
    TestDialog dlg;
    const int result = RunModal(dlg, [&](QWidget* window) {
        QLineEdit* number = Edit(window, IDC_NUMBER);
        number->setText(u"x7"_qs);
        Item(window, IDC_GO)->setFocus();
        number->setFocus();
        PressKey(Qt::Key_Return);
        // An ASSERT inside a driver leaves only the lambda, not the test, so the checks after
        // RunModal still run.
        ASSERT_EQ(user.shown.size(), 1u);
        EXPECT_FALSE(dlg.IsEnding());
        EXPECT_EQ(QApplication::focusWidget(), number);
        // Leading blanks are skipped and reading stops at the first character that is not a digit,
        // so " 17 apples" gives 17. The second Enter then succeeds without another message.
        number->setText(u" 17 apples"_qs);
        PressKey(Qt::Key_Return);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(dlg.m_number, 17u);
    EXPECT_EQ(user.shown.size(), 1u);
}

TEST_F(DialogTest, EscapeCloseBoxAndAltF4CancelWithoutExchangingData) {
    const std::function<void(QWidget*)> ways[] = {
        [](QWidget*) { PressKey(Qt::Key_Escape); },
        [](QWidget* window) { window->close(); },
        [](QWidget*) { PressKey(Qt::Key_F4, Qt::AltModifier); },
        [](QWidget* window) { QTest::mouseClick(Item(window, IDCANCEL), Qt::LeftButton); },
    };
    for (const auto& way : ways) {
        TestDialog dlg;
        int exchangesBefore = 0;
        const int result = RunModal(dlg, [&](QWidget* window) {
            // This text would be rejected if it were read, so a cancel that exchanged data would
            // also show up as a message in user.shown.
            Edit(window, IDC_NUMBER)->setText(u"not a number"_qs);
            // Opening the dialog has already run an exchange, so the count is compared with its
            // value at this point and not with zero.
            exchangesBefore = dlg.m_exchanges;
            way(window);
        });
        EXPECT_EQ(result, IDCANCEL);
        EXPECT_EQ(dlg.m_exchanges, exchangesBefore);
        EXPECT_EQ(dlg.m_number, 42u);
    }
    EXPECT_TRUE(user.shown.empty());
}

TEST_F(DialogTest, FocusStartsOnTheFirstTabStopAndTabFollowsTheTemplate) {
    TestDialog dlg;
    RunModal(dlg, [&](QWidget* window) {
        EXPECT_EQ(QApplication::focusWidget(), Item(window, IDCANCEL));
        // The static text and the edit box without WS_TABSTOP are skipped.
        const int order[] = {IDC_NUMBER, IDC_GO, IDC_TEXT, IDCANCEL};
        // Four presses go once round: the focus starts on IDCANCEL, and the last step wraps from
        // IDC_TEXT back to it.
        for (int id : order) {
            PressKey(Qt::Key_Tab);
            EXPECT_EQ(QApplication::focusWidget(), Item(window, id)) << id;
        }
        PressKey(Qt::Key_Escape);
    });
}

TEST_F(DialogTest, ShowingTheMembersIsNotTakenForTyping) {
    TestDialog dlg;
    RunModal(dlg, [&](QWidget* window) {
        QLineEdit* number = Edit(window, IDC_NUMBER);
        EXPECT_EQ(dlg.m_numberEdits, 0);  // the first exchange filled it in
        number->setFocus();
        // Typed keys make QLineEdit emit textEdited, whereas setText does not. That is the
        // difference the counter relies on: it goes from 0 to 1 here and stays at 1 when ShowData
        // puts 77 in the field.
        QTest::keyClicks(number, u"5"_qs);
        EXPECT_EQ(dlg.m_numberEdits, 1);
        dlg.m_number = 77;
        dlg.ShowData();
        EXPECT_EQ(number->text(), u"77"_qs);
        EXPECT_EQ(dlg.m_numberEdits, 1);
        PressKey(Qt::Key_Escape);
    });
}

TEST_F(DialogTest, ARejectedNumberFocusesAndSelectsItsFieldAndStopsTheExchange) {
    TestDialog dlg;
    RunModal(dlg, [&](QWidget* window) {
        QLineEdit* number = Edit(window, IDC_NUMBER);
        number->setText(u"  abc"_qs);
        // The member now differs from the box, which still shows "text". Had the exchange gone on
        // to the text, m_text would have been overwritten with that.
        dlg.m_text = u"kept"_qs;
        // The focus is moved away first, so that finding it on the number afterwards can only be
        // the work of the rejection.
        Item(window, IDCANCEL)->setFocus();
        EXPECT_FALSE(dlg.ReadData());
        ASSERT_EQ(user.shown.size(), 1u);
        EXPECT_EQ(user.shown[0].text.toStdU16String(), u"请输入一个正整数。");
        EXPECT_EQ(user.shown[0].icon, QMessageBox::Warning);
        EXPECT_EQ(user.shown[0].owner, window);
        EXPECT_EQ(QApplication::focusWidget(), number);
        // The whole content is selected, leading blanks included, so that typing replaces it.
        EXPECT_EQ(number->selectedText(), u"  abc"_qs);
        EXPECT_EQ(dlg.m_number, 42u);
        EXPECT_EQ(dlg.m_text, u"kept"_qs);  // the text box after it was not read
        PressKey(Qt::Key_Escape);
    });
}

TEST_F(DialogTest, AFailureInsideTheExchangeIsReportedAndTheExchangeFails) {
    TestDialog dlg;
    RunModal(dlg, [&](QWidget*) {
        // The flag is set only once the dialog is open, so the opening exchange succeeds and the
        // failure falls in ReadData. The exception must not leave ReadData: it becomes a message
        // and a false result, and the dialog stays usable.
        dlg.m_throwInExchange = true;
        EXPECT_FALSE(dlg.ReadData());
        dlg.m_throwInExchange = false;
        PressKey(Qt::Key_Escape);
    });
    ASSERT_EQ(user.shown.size(), 1u);
    EXPECT_EQ(user.shown[0].text.toStdU16String(), u"出现内部应用程序错误。");
}

TEST_F(DialogTest, AControlThatCannotBeBoundEndsTheDialogBeforeItShows) {
    ShowSpy spy;
    TestDialog dlg;
    dlg.m_exchangeMissingControl = true;
    // DoModal is called directly because no window ever appears for a driver to act on. The
    // message is recorded in user.shown without opening a window, so the spy can expect zero.
    EXPECT_EQ(dlg.DoModal(), -1);
    EXPECT_EQ(spy.windowsShown, 0);
    ASSERT_EQ(user.shown.size(), 1u);
    EXPECT_EQ(user.shown[0].text.toStdU16String(), u"出现内部应用程序错误。");
}

TEST_F(DialogTest, TemplatesThatCannotBeMadeGiveMinusOne) {
    // Three separate causes give the same -1: an id that is not in kDialogs, a template with an
    // unknown control kind, and no resource module at all.
    TestDialog missing(999);
    EXPECT_EQ(missing.DoModal(), -1);
    TestDialog unknown(IDD_TEST_UNKNOWN_CONTROL);
    EXPECT_EQ(unknown.DoModal(), -1);
    // TearDown clears the module again, which does no harm.
    SetResourceModule(nullptr);
    TestDialog noResources;
    EXPECT_EQ(noResources.DoModal(), -1);
}

TEST_F(DialogTest, TheSystemMenuOffersMinimiseAndCloseAndSendsItsChoice) {
    TestDialog dlg;
    const int result = RunModal(dlg, [&](QWidget* window) {
        const SystemMenu* menu = dlg.GetSystemMenu();
        ASSERT_NE(menu, nullptr);
        ASSERT_EQ(menu->Items().size(), 2u);
        EXPECT_EQ(menu->Items()[0].command, SC_MINIMIZE);
        EXPECT_EQ(menu->Items()[1].command, SC_CLOSE);

        // A right click on a control shows nothing; on the dialog's free area, the menu.
        QTest::mouseClick(Item(window, IDC_GO), Qt::RightButton);
        // Events run for a while so that a menu opened with a delay would be noticed too.
        RunEventsFor(50);
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
        QStringList seen;
        // The watcher must be in place before the event is sent. The list is compared as soon as
        // sendEvent returns, so the menu has to be read and closed while that call is still
        // running.
        RunWhen([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); },
                [&seen] {
                    auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                    for (QAction* action : popup->actions()) seen << ShownMenuText(*action);
                    popup->close();
                });
        // Three pixels in from the bottom right corner lies outside all controls. With base units
        // 7 x 17 the window is 361 x 213, so the point is 358, 210, while the controls end at 350
        // and 200.
        const QPoint free(window->width() - 3, window->height() - 3);
        QContextMenuEvent rightClick(QContextMenuEvent::Mouse, free, window->mapToGlobal(free));
        QApplication::sendEvent(window, &rightClick);
        EXPECT_EQ(seen, QStringList({u"最小化(&N)"_qs, u"关闭(&C)\tAlt+F4"_qs}));

        // Alt+Space opens it from the keyboard; C (关闭) ends the dialog as IDCANCEL.
        RunWhen([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); },
                [] { QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_C); });
        // The toolkit's test platform has no window manager to hand the activation back.
        window->activateWindow();
        // The key below needs the dialog to be active again after the popup, so the test waits for
        // that and does not go on without it.
        ASSERT_TRUE(RunEventsUntil([&] { return window->isActiveWindow(); }));
        QTest::keyClick(window, Qt::Key_Space, Qt::AltModifier);
    });
    EXPECT_EQ(result, IDCANCEL);
}

// Every menu that pops up while it exists, by its items' texts; each is closed from the event
// loop right after it shows, so one that runs its own loop returns.
class MenuSpy final : public QObject {
public:
    MenuSpy() { qApp->installEventFilter(this); }
    ~MenuSpy() override { qApp->removeEventFilter(this); }
    std::vector<QStringList> menus;

protected:
    // Separators are left out, so the lists compare by their entries alone. The close is queued
    // because the menu is still in the middle of being shown when this runs; the event loop
    // carries it out afterwards.
    bool eventFilter(QObject* object, QEvent* event) override {
        auto* menu = qobject_cast<QMenu*>(object);
        if (menu && event->type() == QEvent::Show) {
            QStringList texts;
            for (const QAction* action : menu->actions())
                if (!action->isSeparator()) texts << ShownMenuText(*action);
            menus.push_back(texts);
            QMetaObject::invokeMethod(menu, &QWidget::close, Qt::QueuedConnection);
        }
        return false;
    }
};

const QStringList kSystemMenu = {u"最小化(&N)"_qs, u"关闭(&C)\tAlt+F4"_qs};

TEST_F(DialogTest, ShiftF10AndTheMenuKeyOpenTheSystemMenuOnlyWhereTheControlHasNoMenu) {
    struct Case {
        int focus;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool systemMenu;  // else the control's own menu
    };
    // Push buttons have no menu of their own, so the key falls through to the dialog. Both edit
    // boxes have one, and the system menu must not replace it or follow it.
    const Case cases[] = {
        {IDC_GO, Qt::Key_F10, Qt::ShiftModifier, true},
        {IDC_GO, Qt::Key_Menu, Qt::NoModifier, true},
        {IDCANCEL, Qt::Key_F10, Qt::ShiftModifier, true},
        {IDCANCEL, Qt::Key_Menu, Qt::NoModifier, true},
        {IDC_NUMBER, Qt::Key_F10, Qt::ShiftModifier, false},
        {IDC_NUMBER, Qt::Key_Menu, Qt::NoModifier, false},
        {IDC_TEXT, Qt::Key_F10, Qt::ShiftModifier, false},
    };
    for (const Case& c : cases) {
        TestDialog dlg;
        MenuSpy spy;
        RunModal(dlg, [&](QWidget* window) {
            Item(window, c.focus)->setFocus();
            // As the window system hands the key over: to the window, which gives it to the
            // focused control.
            QTest::keyClick(window->windowHandle(), c.key, c.modifiers);
            ASSERT_TRUE(RunEventsUntil([&] { return !spy.menus.empty(); })) << c.focus;
            // The popup has to be gone before Escape is sent, or the key could be taken by the
            // menu instead of the dialog.
            RunEventsUntil([] { return !QApplication::activePopupWidget(); });
            // Exactly one menu: a control that showed its own menu and still passed the key on
            // would give two.
            ASSERT_EQ(spy.menus.size(), 1u) << c.focus;
            if (c.systemMenu) {
                EXPECT_EQ(spy.menus[0], kSystemMenu) << c.focus;
            } else {
                EXPECT_FALSE(spy.menus[0].isEmpty()) << c.focus;
                EXPECT_NE(spy.menus[0], kSystemMenu) << c.focus;
            }
            QTest::keyClick(window->windowHandle(), Qt::Key_Escape);
        });
    }
}

TEST_F(DialogTest, TheMenuKeyOpensOneMenuWhereTheWindowSystemAlsoAsksForOne) {
    TestDialog dlg;
    MenuSpy spy;
    RunModal(dlg, [&](QWidget* window) {
        Item(window, IDC_GO)->setFocus();
        // Some window systems send a request from the keyboard of their own just before the key.
        const QPoint mouse(3, 3);
        // The request and the Menu key after it must count as one, and Shift+F10 as another, which
        // makes two menus. Three would mean that the request and its key were both answered; one
        // would mean that the later key was swallowed as well.
        QContextMenuEvent request(QContextMenuEvent::Keyboard, mouse, window->mapToGlobal(mouse));
        QApplication::sendEvent(window->windowHandle(), &request);
        QTest::keyClick(window->windowHandle(), Qt::Key_Menu);
        // The next press of Shift+F10 still counts.
        QTest::keyClick(window->windowHandle(), Qt::Key_F10, Qt::ShiftModifier);
        RunEventsUntil([&] { return spy.menus.size() >= 2; });
        RunEventsUntil([] { return !QApplication::activePopupWidget(); });
        EXPECT_EQ(spy.menus, std::vector<QStringList>(2, kSystemMenu));
        QTest::keyClick(window->windowHandle(), Qt::Key_Escape);
    });
}

TEST_F(DialogTest, TheSystemMenuFromTheKeyboardSendsItsChoice) {
    TestDialog dlg;
    const int result = RunModal(dlg, [&](QWidget* window) {
        Item(window, IDC_GO)->setFocus();
        // Set up before the key is sent, because the menu may run its own event loop inside that
        // call. C is the access key of the close entry, whose choice ends the dialog, so the
        // driver needs no Escape.
        RunWhen([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); },
                [] { QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_C); });
        QTest::keyClick(window->windowHandle(), Qt::Key_F10, Qt::ShiftModifier);
    });
    EXPECT_EQ(result, IDCANCEL);
}

TEST_F(DialogTest, ADialogAtZeroZeroIsCentredOnTheScreenAndOneOverItsOwnerOverIt) {
    TestDialog dlg;
    RunModal(dlg, [&](QWidget* window) {
        const QRect screen = window->screen()->availableGeometry();
        // One pixel of difference is allowed because QRect::center() works in whole pixels: a
        // frame with an odd width cannot sit exactly in the middle of a screen with an even one.
        EXPECT_LE((window->frameGeometry().center() - screen.center()).manhattanLength(), 1);
        Dialog child(IDD_TEST_CHILD);
        QWidget* childWindow = nullptr;
        // This runs a second modal loop inside the driver of the first dialog. The outer dialog
        // can go on only after the inner one has ended.
        const int result = RunModal(child, [&](QWidget* shown) {
            childWindow = shown;
            EXPECT_EQ(shown->parentWidget(), window);
            EXPECT_LE((shown->frameGeometry().center() - window->frameGeometry().center())
                          .manhattanLength(),
                      1);
            EXPECT_EQ(qobject_cast<QPushButton*>(QApplication::focusWidget())->text(), u"确定"_qs);
            PressKey(Qt::Key_Return);
        });
        EXPECT_EQ(result, IDOK);
        // Activation may return at once or only after some events, so both are accepted. It has to
        // be back before the Escape below, which goes to the focused widget.
        EXPECT_TRUE(window->isActiveWindow() ||
                    RunEventsUntil([&] { return window->isActiveWindow(); }));
        PressKey(Qt::Key_Escape);
    });
}

TEST_F(DialogTest, ControlsArePlacedInDialogUnitsOfTheDialogFont) {
    TestDialog dlg;
    RunModal(dlg, [&](QWidget* window) {
        const DialogBaseUnits units = BaseUnitsOf(*window);
        EXPECT_EQ(window->size(), MapDialogRect(units, 0, 0, 206, 100).size());
        for (const DialogItemTemplate& item : kItems) {
            // IDC_STATIC is the customary id for texts that nobody looks up, so the static is not
            // fetched by id.
            if (item.id == IDC_STATIC) continue;
            EXPECT_EQ(Item(window, item.id)->geometry(),
                      MapDialogRect(units, item.x, item.y, item.cx, item.cy))
                << item.id;
        }
        PressKey(Qt::Key_Escape);
    });
}

// Edges are rounded, not widths. The cancel button is 50 units wide, which is 87.5 px and would
// round to 88, but its edges at 262.5 and 350 become 263 and 350, so it is 87 px wide.
TEST_F(DialogTest, TheDialogAndItsControlsHaveTheSizesWorkedOutByHandForItsFont) {
    TestDialog dlg;
    RunModal(dlg, [&](QWidget* window) {
        const QFontInfo font(window->font());
        // GTEST_SKIP returns only from the lambda, so the dialog has to be told to close before
        // it.
        if (font.family() != u"Noto Sans CJK SC"_qs || font.pixelSize() != 12) {
            PressKey(Qt::Key_Escape);
            GTEST_SKIP() << "the figures are for Noto Sans CJK SC at 12 px, not "
                         << font.family().toStdString() << " at " << font.pixelSize() << " px";
        }
        // Base units 7 x 17 (see DialogUnits_test); x and widths in quarters of 7 px, y and
        // heights in eighths of 17 px, each edge rounded: 206 x 100 is 360.5 x 212.5.
        EXPECT_EQ(window->size(), QSize(361, 213));
        // 150, 80, 50, 14: edges at 262.5, 170, 350 and 199.75.
        EXPECT_EQ(Item(window, IDCANCEL)->geometry(), QRect(263, 170, 87, 30));
        // 6, 26, 194, 40: edges at 10.5, 55.25, 350 and 140.25.
        EXPECT_EQ(Item(window, IDC_TEXT)->geometry(), QRect(11, 55, 339, 85));
        PressKey(Qt::Key_Escape);
    });
}

TEST_F(DialogTest, ControlsCarryAccessibleNamesAndStaticsShowTheirAccessKeysAsText) {
    TestDialog dlg;
    RunModal(dlg, [&](QWidget* window) {
        // A button takes its name from its caption without the access key mark. The edit boxes
        // have no caption, so theirs come from the string number in the last column of kItems.
        EXPECT_EQ(Item(window, IDC_GO)->accessibleName(), u"Go"_qs);
        EXPECT_EQ(Item(window, IDC_NUMBER)->accessibleName(), u"数"_qs);
        EXPECT_EQ(Item(window, IDC_TEXT)->accessibleName(), u"文本"_qs);
        const QList<QLabel*> labels = window->findChildren<QLabel*>();
        // The search covers all descendants, so a QLabel added anywhere in this dialog changes the
        // count.
        ASSERT_EQ(labels.size(), 1);
        EXPECT_EQ(labels[0]->text(), u"A & B"_qs);
        EXPECT_EQ(labels[0]->accessibleName(), u"A & B"_qs);
        PressKey(Qt::Key_Escape);
    });
}

TEST_F(DialogTest, F1AsksTheApplicationForHelp) {
    class HelpCountingApp final : public Application {
    public:
        HelpCountingApp() : Application(u"HelpTest"_qs) {}
        void OnHelp() override { ++helps; }
        int helps = 0;
    };
    // The application object must exist before F1 is pressed, as it is the one the dialog asks for
    // help. It is declared before the dialog and so outlives it.
    HelpCountingApp app;
    TestDialog dlg;
    RunModal(dlg, [&](QWidget* window) {
        Item(window, IDC_NUMBER)->setFocus();
        PressKey(Qt::Key_F1);
        EXPECT_EQ(app.helps, 1);
        PressKey(Qt::Key_Escape);
    });
}

TEST_F(DialogTest, TheWindowExistsWhileTheDialogRunsAndGoesWhenItEnds) {
    TestDialog dlg;
    EXPECT_EQ(dlg.Window(), nullptr);
    // A QPointer becomes null when its object is destroyed, so the last check proves that the
    // window was deleted and not merely hidden.
    QPointer<QWidget> shown;
    RunModal(dlg, [&](QWidget* window) {
        EXPECT_EQ(dlg.Window(), window);
        shown = window;
        PressKey(Qt::Key_Escape);
    });
    EXPECT_EQ(dlg.Window(), nullptr);
    EXPECT_TRUE(shown.isNull());
}

}  // namespace
