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
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/app/WinApp.h"
#include "platform/dialogs/DialogEx.h"
#include "platform/resources/Resources.h"
#include "platform/windows/DataExchange.h"
#include "platform/windows/DialogTemplate.h"
#include "platform/windows/DialogUnits.h"
#include "platform/windows/Menu.h"
#include "support/ModalDriver.h"
#include "support/ScriptedUser.h"

namespace {

constexpr UINT IDD_TEST = 200;
constexpr UINT IDD_TEST_DEFAULT_BUTTON = 201;
constexpr UINT IDD_TEST_UNKNOWN_CONTROL = 202;
constexpr UINT IDD_TEST_CHILD = 203;
constexpr int IDC_NUMBER = 1001;
constexpr int IDC_GO = 1002;
constexpr int IDC_TEXT = 1003;
constexpr int IDC_LOOSE = 1004;
constexpr int IDC_MISSING = 1999;

constexpr DWORD kTab = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
constexpr DWORD kDialogStyle =
    WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | DS_MODALFRAME | DS_SETFONT;

// The dialogs' texts, by number as in a program's string table.
constexpr UINT IDS_CANCEL = 300;
constexpr UINT IDS_NUMBER = 301;
constexpr UINT IDS_GO_KEY = 302;
constexpr UINT IDS_TEXT = 303;
constexpr UINT IDS_A_AND_B = 304;
constexpr UINT IDS_LOOSE = 305;
constexpr UINT IDS_GO = 306;
constexpr UINT IDS_OK = 307;
constexpr UINT IDS_CAPTION_TEST = 308;
constexpr UINT IDS_CAPTION_DEFAULT = 309;
constexpr UINT IDS_CAPTION_UNKNOWN = 310;
constexpr UINT IDS_CAPTION_CHILD = 311;

constexpr DialogItemTemplate kItems[] = {
    {IDCANCEL, WC_BUTTON, IDS_CANCEL, 0, 150, 80, 50, 14, kTab, 0, 0},
    {IDC_NUMBER, WC_EDIT, 0, 0, 6, 6, 40, 14, kTab | WS_BORDER | ES_AUTOHSCROLL, 0, IDS_NUMBER},
    {IDC_GO, WC_BUTTON, IDS_GO_KEY, 0, 60, 6, 50, 14, kTab, 0, 0},
    {IDC_TEXT, WC_EDIT, 0, 0, 6, 26, 194, 40,
     kTab | WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_READONLY, 0, IDS_TEXT},
    {IDC_STATIC, WC_STATIC, IDS_A_AND_B, 0, 6, 70, 60, 8, WS_CHILD | WS_VISIBLE, 0, 0},
    {IDC_LOOSE, WC_EDIT, 0, 0, 120, 6, 40, 14, WS_CHILD | WS_VISIBLE | WS_BORDER, 0, IDS_LOOSE},
};

constexpr DialogItemTemplate kDefaultButtonItems[] = {
    {IDC_NUMBER, WC_EDIT, 0, 0, 6, 6, 40, 14, kTab | WS_BORDER, 0, IDS_NUMBER},
    {IDC_GO, WC_BUTTON, IDS_GO, 0, 60, 6, 50, 14, kTab | BS_DEFPUSHBUTTON, 0, 0},
};

constexpr DialogItemTemplate kUnknownControlItems[] = {
    {IDC_GO, u"SysListView32", 0, 0, 6, 6, 50, 14, kTab, 0, 0},
};

constexpr DialogItemTemplate kChildItems[] = {
    {IDOK, WC_BUTTON, IDS_OK, 0, 10, 10, 50, 14, kTab | BS_DEFPUSHBUTTON, 0, 0},
};

constexpr DialogTemplate kTestDialog{kDialogStyle,    0, 0, 0,     206, 100,   IDS_CAPTION_TEST,
                                     u"MS Shell Dlg", 9, 0, false, 1,   kItems};
constexpr DialogTemplate kDefaultButtonDialog{
    kDialogStyle,       0, 0, 0, 120, 30, IDS_CAPTION_DEFAULT, u"MS Shell Dlg", 9, 0, false, 1,
    kDefaultButtonItems};
constexpr DialogTemplate kUnknownControlDialog{
    kDialogStyle,        0, 0, 0, 120, 30, IDS_CAPTION_UNKNOWN, u"MS Shell Dlg", 9, 0, false, 1,
    kUnknownControlItems};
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
constexpr CResourceModule kModule{kDialogs, kStrings, {}, "zh_CN", {}};

// A dialog with a number, a text, a button and counters of what reached its handlers.
class CTestDlg : public CDialogEx {
public:
    explicit CTestDlg(UINT id = IDD_TEST) : CDialogEx(id) {}

    DWORD m_nNumber = 42;
    CString m_strText = u"text";
    int m_nGoClicks = 0;
    int m_nNumberChanges = 0;
    int m_nExchanges = 0;
    bool m_bBindMissingControl = false;
    bool m_bThrowInExchange = false;

    const MessageMap* GetMessageMap() const override { return GetThisMessageMap(); }
    static const MessageMap* GetThisMessageMap() {
        static constexpr MessageMapEntry kEntries[] = {
            OnBnClicked<&CTestDlg::OnGo>(IDC_GO),
            OnEnChange<&CTestDlg::OnNumberChange>(IDC_NUMBER),
        };
        static constexpr MessageMap kMap{&CDialogEx::GetThisMessageMap, kEntries};
        return &kMap;
    }

    void DoDataExchange(CDataExchange* pDX) override {
        ++m_nExchanges;
        if (m_bThrowInExchange) throw std::bad_alloc();
        if (m_bBindMissingControl) DDX_Control(pDX, IDC_MISSING, m_missing);
        DDX_Text(pDX, IDC_NUMBER, m_nNumber);
        if (GetDlgItem(IDC_TEXT)) DDX_Text(pDX, IDC_TEXT, m_strText);
    }

private:
    void OnGo() { ++m_nGoClicks; }
    void OnNumberChange() { ++m_nNumberChanges; }

    CWnd m_missing;
};

QWidget* Item(QWidget* window, int id) {
    CWnd* item = CWnd::FromHandle(window)->GetDlgItem(id);
    return item ? item->m_hWnd : nullptr;
}

QLineEdit* Edit(QWidget* window, int id) {
    return qobject_cast<QLineEdit*>(Item(window, id));
}

void PressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(QApplication::focusWidget(), key, modifiers);
}

// Counts the windows that are shown while it exists.
class ShowSpy final : public QObject {
public:
    ShowSpy() { qApp->installEventFilter(this); }
    ~ShowSpy() override { qApp->removeEventFilter(this); }
    int windowsShown = 0;

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::Show && object->isWidgetType() &&
            static_cast<QWidget*>(object)->isWindow())
            ++windowsShown;
        return false;
    }
};

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override { AfxSetResourceHandle(&kModule); }
    void TearDown() override { AfxSetResourceHandle(nullptr); }
    ScriptedUser user;
};

TEST_F(DialogTest, EnterIssuesIdokUnlessAPushButtonHasTheFocus) {
    struct Case {
        int focus;
        INT_PTR result;  // kDriverEndedDialog: still open afterwards
        int goClicks;
    };
    const Case cases[] = {
        {IDC_NUMBER, IDOK, 0},
        {IDC_TEXT, IDOK, 0},
        {IDC_GO, kDriverEndedDialog, 1},
        {IDCANCEL, IDCANCEL, 0},
    };
    for (const Case& c : cases) {
        CTestDlg dlg;
        const INT_PTR result = RunModal(dlg, [&](QWidget* window) {
            Item(window, c.focus)->setFocus();
            PressKey(Qt::Key_Return);
            RunEventsFor(20);
            if (!dlg.IsEnding()) dlg.EndDialog(kDriverEndedDialog);
        });
        EXPECT_EQ(result, c.result) << "focus on " << c.focus;
        EXPECT_EQ(dlg.m_nGoClicks, c.goClicks) << "focus on " << c.focus;
    }
    EXPECT_TRUE(user.shown.empty());
}

TEST_F(DialogTest, EnterGoesToTheDefaultPushButton) {
    CTestDlg dlg(IDD_TEST_DEFAULT_BUTTON);
    RunModal(dlg, [&](QWidget* window) {
        Item(window, IDC_NUMBER)->setFocus();
        PressKey(Qt::Key_Enter, Qt::KeypadModifier);
        EXPECT_EQ(dlg.m_nGoClicks, 1);
        EXPECT_FALSE(dlg.IsEnding());
        dlg.EndDialog(IDCANCEL);
    });
}

TEST_F(DialogTest, EnterReadsTheFieldsAndStaysOpenWhenTheyAreRejected) {
    CTestDlg dlg;
    const INT_PTR result = RunModal(dlg, [&](QWidget* window) {
        QLineEdit* number = Edit(window, IDC_NUMBER);
        number->setText(u"x7"_qs);
        Item(window, IDC_GO)->setFocus();
        number->setFocus();
        PressKey(Qt::Key_Return);
        ASSERT_EQ(user.shown.size(), 1u);
        EXPECT_FALSE(dlg.IsEnding());
        EXPECT_EQ(QApplication::focusWidget(), number);
        number->setText(u" 17 apples"_qs);
        PressKey(Qt::Key_Return);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(dlg.m_nNumber, 17u);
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
        CTestDlg dlg;
        int exchangesBefore = 0;
        const INT_PTR result = RunModal(dlg, [&](QWidget* window) {
            Edit(window, IDC_NUMBER)->setText(u"not a number"_qs);
            exchangesBefore = dlg.m_nExchanges;
            way(window);
        });
        EXPECT_EQ(result, IDCANCEL);
        EXPECT_EQ(dlg.m_nExchanges, exchangesBefore);
        EXPECT_EQ(dlg.m_nNumber, 42u);
    }
    EXPECT_TRUE(user.shown.empty());
}

TEST_F(DialogTest, FocusStartsOnTheFirstTabStopAndTabFollowsTheTemplate) {
    CTestDlg dlg;
    RunModal(dlg, [&](QWidget* window) {
        EXPECT_EQ(QApplication::focusWidget(), Item(window, IDCANCEL));
        // The static text and the edit box without WS_TABSTOP are skipped.
        const int order[] = {IDC_NUMBER, IDC_GO, IDC_TEXT, IDCANCEL};
        for (int id : order) {
            PressKey(Qt::Key_Tab);
            EXPECT_EQ(QApplication::focusWidget(), Item(window, id)) << id;
        }
        PressKey(Qt::Key_Escape);
    });
}

TEST_F(DialogTest, ControlNotificationsAreIgnoredWhileDataIsExchanged) {
    CTestDlg dlg;
    RunModal(dlg, [&](QWidget* window) {
        QLineEdit* number = Edit(window, IDC_NUMBER);
        EXPECT_EQ(dlg.m_nNumberChanges, 0);  // the first exchange filled it in
        number->setFocus();
        QTest::keyClicks(number, u"5"_qs);
        EXPECT_EQ(dlg.m_nNumberChanges, 1);
        dlg.m_nNumber = 77;
        dlg.UpdateData(FALSE);
        EXPECT_EQ(number->text(), u"77"_qs);
        EXPECT_EQ(dlg.m_nNumberChanges, 1);
        PressKey(Qt::Key_Escape);
    });
}

TEST_F(DialogTest, ARejectedNumberFocusesAndSelectsItsFieldAndStopsTheExchange) {
    CTestDlg dlg;
    RunModal(dlg, [&](QWidget* window) {
        QLineEdit* number = Edit(window, IDC_NUMBER);
        number->setText(u"  abc"_qs);
        dlg.m_strText = CString(u"kept");
        Item(window, IDCANCEL)->setFocus();
        EXPECT_FALSE(dlg.UpdateData(TRUE));
        ASSERT_EQ(user.shown.size(), 1u);
        EXPECT_EQ(user.shown[0].text.View(), u"请输入一个正整数。");
        EXPECT_EQ(user.shown[0].type & MB_ICONMASK, MB_ICONEXCLAMATION);
        EXPECT_EQ(user.shown[0].owner, window);
        EXPECT_EQ(QApplication::focusWidget(), number);
        EXPECT_EQ(number->selectedText(), u"  abc"_qs);
        EXPECT_EQ(dlg.m_nNumber, 42u);
        EXPECT_EQ(dlg.m_strText.View(), u"kept");  // the text box after it was not read
        PressKey(Qt::Key_Escape);
    });
}

TEST_F(DialogTest, AFailureInsideTheExchangeIsReportedAndTheExchangeFails) {
    CTestDlg dlg;
    RunModal(dlg, [&](QWidget*) {
        dlg.m_bThrowInExchange = true;
        EXPECT_FALSE(dlg.UpdateData(TRUE));
        dlg.m_bThrowInExchange = false;
        PressKey(Qt::Key_Escape);
    });
    ASSERT_EQ(user.shown.size(), 1u);
    EXPECT_EQ(user.shown[0].text.View(), u"出现内部应用程序错误。");
}

TEST_F(DialogTest, AControlThatCannotBeBoundEndsTheDialogBeforeItShows) {
    ShowSpy spy;
    CTestDlg dlg;
    dlg.m_bBindMissingControl = true;
    EXPECT_EQ(dlg.DoModal(), -1);
    EXPECT_EQ(spy.windowsShown, 0);
    ASSERT_EQ(user.shown.size(), 1u);
    EXPECT_EQ(user.shown[0].text.View(), u"出现内部应用程序错误。");
}

TEST_F(DialogTest, TemplatesThatCannotBeMadeGiveMinusOne) {
    CTestDlg missing(999);
    EXPECT_EQ(missing.DoModal(), -1);
    CTestDlg unknown(IDD_TEST_UNKNOWN_CONTROL);
    EXPECT_EQ(unknown.DoModal(), -1);
    AfxSetResourceHandle(nullptr);
    CTestDlg noResources;
    EXPECT_EQ(noResources.DoModal(), -1);
}

TEST_F(DialogTest, TheSystemMenuOffersMinimiseAndCloseAndSendsItsChoice) {
    CTestDlg dlg;
    const INT_PTR result = RunModal(dlg, [&](QWidget* window) {
        const CMenu* menu = dlg.GetSystemMenu(FALSE);
        ASSERT_NE(menu, nullptr);
        ASSERT_EQ(menu->GetMenuItemCount(), 2);
        EXPECT_EQ(menu->GetMenuItemID(0), SC_MINIMIZE);
        EXPECT_EQ(menu->GetMenuItemID(1), SC_CLOSE);

        // A right click on a control shows nothing; on the dialog's free area, the menu.
        QTest::mouseClick(Item(window, IDC_GO), Qt::RightButton);
        RunEventsFor(50);
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
        QStringList seen;
        RunWhen([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); },
                [&seen] {
                    auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                    for (QAction* action : popup->actions()) seen << action->text();
                    popup->close();
                });
        const QPoint free(window->width() - 3, window->height() - 3);
        QContextMenuEvent rightClick(QContextMenuEvent::Mouse, free, window->mapToGlobal(free));
        QApplication::sendEvent(window, &rightClick);
        EXPECT_EQ(seen, QStringList({u"最小化(&N)"_qs, u"关闭(&C)\tAlt+F4"_qs}));

        // Alt+Space opens it from the keyboard; C (关闭) ends the dialog as IDCANCEL.
        RunWhen([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); },
                [] { QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_C); });
        // The toolkit's test platform has no window manager to hand the activation back.
        window->activateWindow();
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
    bool eventFilter(QObject* object, QEvent* event) override {
        auto* menu = qobject_cast<QMenu*>(object);
        if (menu && event->type() == QEvent::Show) {
            QStringList texts;
            for (const QAction* action : menu->actions())
                if (!action->isSeparator()) texts << action->text();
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
        CTestDlg dlg;
        MenuSpy spy;
        RunModal(dlg, [&](QWidget* window) {
            Item(window, c.focus)->setFocus();
            // As the window system hands the key over: to the window, which gives it to the
            // focused control.
            QTest::keyClick(window->windowHandle(), c.key, c.modifiers);
            ASSERT_TRUE(RunEventsUntil([&] { return !spy.menus.empty(); })) << c.focus;
            RunEventsUntil([] { return !QApplication::activePopupWidget(); });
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
    CTestDlg dlg;
    MenuSpy spy;
    RunModal(dlg, [&](QWidget* window) {
        Item(window, IDC_GO)->setFocus();
        // Some window systems send a request from the keyboard of their own just before the key.
        const QPoint mouse(3, 3);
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
    CTestDlg dlg;
    const INT_PTR result = RunModal(dlg, [&](QWidget* window) {
        Item(window, IDC_GO)->setFocus();
        RunWhen([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); },
                [] { QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_C); });
        QTest::keyClick(window->windowHandle(), Qt::Key_F10, Qt::ShiftModifier);
    });
    EXPECT_EQ(result, IDCANCEL);
}

TEST_F(DialogTest, ADialogAtZeroZeroIsCentredOnTheScreenAndOneOverItsOwnerOverIt) {
    CTestDlg dlg;
    RunModal(dlg, [&](QWidget* window) {
        const QRect screen = window->screen()->availableGeometry();
        EXPECT_LE((window->frameGeometry().center() - screen.center()).manhattanLength(), 1);
        CDialogEx child(IDD_TEST_CHILD);
        QWidget* childWindow = nullptr;
        const INT_PTR result = RunModal(child, [&](QWidget* shown) {
            childWindow = shown;
            EXPECT_EQ(shown->parentWidget(), window);
            EXPECT_LE((shown->frameGeometry().center() - window->frameGeometry().center())
                          .manhattanLength(),
                      1);
            EXPECT_EQ(qobject_cast<QPushButton*>(QApplication::focusWidget())->text(), u"确定"_qs);
            PressKey(Qt::Key_Return);
        });
        EXPECT_EQ(result, IDOK);
        EXPECT_TRUE(window->isActiveWindow() ||
                    RunEventsUntil([&] { return window->isActiveWindow(); }));
        PressKey(Qt::Key_Escape);
    });
}

TEST_F(DialogTest, ControlsArePlacedInDialogUnitsOfTheDialogFont) {
    CTestDlg dlg;
    RunModal(dlg, [&](QWidget* window) {
        const DialogBaseUnits units = BaseUnitsOf(*window);
        EXPECT_EQ(window->size(), MapDialogRect(units, 0, 0, 206, 100).size());
        for (const DialogItemTemplate& item : kItems) {
            if (item.id == IDC_STATIC) continue;
            EXPECT_EQ(Item(window, item.id)->geometry(),
                      MapDialogRect(units, item.x, item.y, item.cx, item.cy))
                << item.id;
        }
        PressKey(Qt::Key_Escape);
    });
}

TEST_F(DialogTest, TheDialogAndItsControlsHaveTheSizesWorkedOutByHandForItsFont) {
    CTestDlg dlg;
    RunModal(dlg, [&](QWidget* window) {
        const QFontInfo font(window->font());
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
    CTestDlg dlg;
    RunModal(dlg, [&](QWidget* window) {
        EXPECT_EQ(Item(window, IDC_GO)->accessibleName(), u"Go"_qs);
        EXPECT_EQ(Item(window, IDC_NUMBER)->accessibleName(), u"数"_qs);
        EXPECT_EQ(Item(window, IDC_TEXT)->accessibleName(), u"文本"_qs);
        const QList<QLabel*> labels = window->findChildren<QLabel*>();
        ASSERT_EQ(labels.size(), 1);
        EXPECT_EQ(labels[0]->text(), u"A & B"_qs);
        EXPECT_EQ(labels[0]->accessibleName(), u"A & B"_qs);
        PressKey(Qt::Key_Escape);
    });
}

TEST_F(DialogTest, F1AsksTheApplicationForHelp) {
    class HelpCountingApp final : public CWinApp {
    public:
        HelpCountingApp() : CWinApp(u"HelpTest") {}
        void OnHelp() override { ++helps; }
        int helps = 0;
    };
    HelpCountingApp app;
    CTestDlg dlg;
    RunModal(dlg, [&](QWidget* window) {
        Item(window, IDC_NUMBER)->setFocus();
        PressKey(Qt::Key_F1);
        EXPECT_EQ(app.helps, 1);
        PressKey(Qt::Key_Escape);
    });
}

TEST_F(DialogTest, TheMainWindowIsForgottenWhenItsWindowOrItsObjectGoes) {
    struct Case {
        const char* name;
        bool withWindow;
        std::function<void(std::unique_ptr<CWnd>& main)> end;
    };
    const Case cases[] = {
        {"its window is destroyed", true, [](auto& main) { delete main->m_hWnd; }},
        {"it lets go of its window", true, [](auto& main) { delete main->Detach(); }},
        {"its object is destroyed with its window", true, [](auto& main) { main.reset(); }},
        {"its object never had a window", false, [](auto& main) { main.reset(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CWinApp app(u"MainWindowTest");
        auto main = std::make_unique<CWnd>();
        if (c.withWindow) {
            ASSERT_TRUE(main->Attach(new QWidget));
        }
        app.m_pMainWnd = main.get();
        // Other windows going in the same ways leave the record as it is.
        {
            CWnd destroyed;
            ASSERT_TRUE(destroyed.Attach(new QWidget));
            CWnd detached;
            ASSERT_TRUE(detached.Attach(new QWidget));
            delete detached.Detach();
            CWnd withDestroyedWindow;
            ASSERT_TRUE(withDestroyedWindow.Attach(new QWidget));
            delete withDestroyedWindow.m_hWnd;
        }
        EXPECT_EQ(AfxGetMainWnd(), main.get());
        c.end(main);
        EXPECT_EQ(AfxGetMainWnd(), nullptr);
    }
}

TEST_F(DialogTest, ADialogRunAsTheMainWindowIsItUntilItsModalRunEnds) {
    CWinApp app(u"MainWindowTest");
    CTestDlg dlg;
    app.m_pMainWnd = &dlg;
    RunModal(dlg, [&](QWidget* window) {
        ASSERT_EQ(AfxGetMainWnd(), &dlg);
        EXPECT_EQ(AfxGetMainWnd()->m_hWnd, window);
        PressKey(Qt::Key_Escape);
    });
    EXPECT_EQ(AfxGetMainWnd(), nullptr);
}

}  // namespace
