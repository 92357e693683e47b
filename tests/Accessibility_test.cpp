// What a screen reader is told, seen through Qt's accessibility layer (offscreen, no bus): roles
// and names of the windows and controls, single-line fields read whole, the focus after Start
// and Stop, and the pace and content of what the received-text box reports.

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QTest>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/ResourceModule.h"
#include "platform/controls/LargeTextView.h"
#include "platform/controls/LineEditAccessible.h"
#include "platform/controls/LiveAnnouncer.h"
#include "platform/controls/SpeakingTime.h"
#include "support/LoopbackClient.h"
#include "support/MainWindowSession.h"
#include "support/ModalDriver.h"
#include "support/ReferenceDisplayText.h"
#include "support/ScriptedUser.h"
#include "ui/Announcements.h"
#include "ui/Resource.h"
#include "ui/Resources.h"
#include "ui/TarnwickDlg.h"

namespace {

QString Q(std::u16string_view text) {
    return QString(reinterpret_cast<const QChar*>(text.data()),
                   static_cast<qsizetype>(text.size()));
}

QAccessibleInterface* AccessibleOf(QObject* object) {
    return QAccessible::queryAccessibleInterface(object);
}

QWidget* Control(MainWindowSession& session, int id) {
    return session.dlg().Control<QWidget>(id);
}

TEST(AccessibilityTest, TheWindowsAndEveryControlHaveTheirRoleAndName) {
    MainWindowSession session;
    session.Run([&] {
        QAccessibleInterface* window = AccessibleOf(session.Window());
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->role(), QAccessible::Dialog);
        EXPECT_EQ(window->text(QAccessible::Name), QStringLiteral("Tarnwick"));

        struct Case {
            int id;
            QAccessible::Role role;
            std::u16string_view name;
        };
        static constexpr Case kCases[] = {
            {IDCANCEL, QAccessible::PushButton, u"取消"},
            {IDC_SERVER_ADDRESS, QAccessible::Grouping, u"服务器地址"},
            {IDC_PORT, QAccessible::EditableText, u"端口"},
            {IDC_START_SERVER, QAccessible::PushButton, u"启动服务器"},
            {IDC_RECEIVED_TEXT, QAccessible::EditableText, u"接收内容"},
            {IDC_STOP_SERVER, QAccessible::PushButton, u"停止服务器"},
        };
        for (const Case& c : kCases) {
            QAccessibleInterface* control = AccessibleOf(Control(session, c.id));
            ASSERT_NE(control, nullptr) << c.id;
            EXPECT_EQ(control->role(), c.role) << c.id;
            EXPECT_EQ(control->text(QAccessible::Name), Q(c.name)) << c.id;
            EXPECT_EQ(control->parent()->object(), session.Window()) << c.id;
        }

        // The About box offers only its button under its texts: a message, as the toolkit's own
        // About box is.
        session.WithAboutOpen([](QWidget* about) {
            QAccessibleInterface* box = AccessibleOf(about);
            EXPECT_EQ(box->role(), QAccessible::AlertMessage);
            EXPECT_EQ(box->text(QAccessible::Name), QStringLiteral("关于 Tarnwick"));
        });
    });
}

// What Orca reads of a window when it opens, after its name and role: the texts in it that
// label no control, in its reading of them: of a dialog or a panel only those of three words or
// more, of anything else every one, leaving out one that is the window's name or part of it.
QStringList TextsOrcaReadsOf(QAccessibleInterface* window) {
    const QAccessible::Role role = window->role();
    const qsizetype minimumWords =
        role == QAccessible::Dialog || role == QAccessible::Grouping || role == QAccessible::Pane
            ? 3
            : 1;
    const QString windowName = window->text(QAccessible::Name);
    QStringList read;
    for (int i = 0; i < window->childCount(); ++i) {
        QAccessibleInterface* child = window->child(i);
        if (child->role() != QAccessible::StaticText || !child->relations().isEmpty()) continue;
        const QString name = child->text(QAccessible::Name);
        if (name.isEmpty() || windowName.contains(name)) continue;
        if (name.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts).size() <
            minimumWords)
            continue;
        read << name;
    }
    return read;
}

TEST(AccessibilityTest, OrcaReadsEveryTextOfTheAboutBoxWhenItOpens) {
    MainWindowSession session;
    session.Run([&] {
        session.WithAboutOpen([](QWidget* about) {
            QStringList texts;
            for (const QLabel* label : about->findChildren<QLabel*>())
                if (!label->text().isEmpty()) texts << label->text();
            ASSERT_EQ(texts.size(), 2);
            EXPECT_EQ(TextsOrcaReadsOf(AccessibleOf(about)), texts);
        });
    });
}

// Shift+F10, the Menu key and Alt+Space open the system menu on its first item, and while it is
// open it is the window's last child; each item is named by its text, its shortcut apart.
TEST(AccessibilityTest, TheSystemMenuFromTheKeyboardIsInTheTreeOnItsFirstItem) {
    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool fromKeyboard;
    };
    const Case cases[] = {
        {"Shift+F10", Qt::Key_F10, Qt::ShiftModifier, true},
        {"Menu key", Qt::Key_Menu, Qt::NoModifier, true},
        {"Alt+Space", Qt::Key_Space, Qt::AltModifier, true},
        {"right click", Qt::Key_unknown, Qt::NoModifier, false},
    };
    MainWindowSession session;
    session.Run([&] {
        QWidget* window = session.Window();
        QAccessibleInterface* accessible = AccessibleOf(window);
        const int controls = accessible->childCount();
        for (const Case& c : cases) {
            bool seen = false;
            RunWhen([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); },
                    [&] {
                        seen = true;
                        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                        ASSERT_EQ(accessible->childCount(), controls + 1) << c.name;
                        QAccessibleInterface* popup = accessible->child(controls);
                        ASSERT_NE(popup, nullptr) << c.name;
                        EXPECT_EQ(popup->object(), menu) << c.name;
                        EXPECT_EQ(popup->role(), QAccessible::PopupMenu) << c.name;
                        EXPECT_EQ(accessible->indexOfChild(popup), controls) << c.name;
                        QStringList names;
                        QStringList shortcuts;
                        for (int i = 0; i < popup->childCount(); ++i) {
                            QAccessibleInterface* item = popup->child(i);
                            if (item->role() != QAccessible::MenuItem) continue;
                            names << item->text(QAccessible::Name);
                            shortcuts << item->text(QAccessible::Accelerator);
                        }
                        EXPECT_EQ(names, QStringList({QStringLiteral("最小化(N)"),
                                                      QStringLiteral("关闭(C)"),
                                                      QStringLiteral("关于 Tarnwick(A)...")}))
                            << c.name;
                        EXPECT_EQ(shortcuts.value(1), QStringLiteral("Alt+F4")) << c.name;
                        QAction* first = menu->actions().constFirst();
                        EXPECT_EQ(menu->activeAction(), c.fromKeyboard ? first : nullptr) << c.name;
                        if (c.fromKeyboard) {
                            EXPECT_TRUE(popup->child(0)->state().focused) << c.name;
                        }
                        menu->close();
                    });
            if (c.fromKeyboard) {
                QWidget* focus = QApplication::focusWidget();
                ASSERT_NE(focus, nullptr);
                QTest::keyClick(focus, c.key, c.modifiers);
            } else {
                const QPoint free(window->width() - 3, window->height() - 3);
                QContextMenuEvent click(QContextMenuEvent::Mouse, free, window->mapToGlobal(free));
                QApplication::sendEvent(window, &click);
            }
            EXPECT_TRUE(seen) << c.name;
            EXPECT_EQ(accessible->childCount(), controls) << c.name;
            window->activateWindow();
            RunEventsUntil([&] { return window->isActiveWindow(); });
        }
    });
}

// Orca builds the line it speaks from the runs of text attributes: a run must cover the text.
TEST(AccessibilityTest, ASingleLineFieldGivesItsWholeTextAsOneRunAndOneLine) {
    for (const QString& text :
         {QStringLiteral("0"), QStringLiteral("127"), QStringLiteral("56379")}) {
        InstallLineEditAccessibility();  // as an edit control of a dialog does
        QLineEdit edit(text);
        QAccessibleTextInterface* accessible = AccessibleOf(&edit)->textInterface();
        ASSERT_NE(accessible, nullptr);
        for (int offset = 0; offset <= text.size(); ++offset) {
            int start = -1;
            int end = -1;
            accessible->attributes(offset, &start, &end);
            EXPECT_EQ(start, 0) << text.toStdString() << " at " << offset;
            EXPECT_EQ(end, text.size()) << text.toStdString() << " at " << offset;
            if (offset < text.size()) {
                EXPECT_EQ(accessible->textAtOffset(offset, QAccessible::LineBoundary, &start, &end),
                          text);
            }
        }
    }
}

TEST(AccessibilityTest, TheAddressFieldsAreReadWholeAndTakeOnlyWhatTypingWould) {
    MainWindowSession session;
    session.Run([&] {
        session.SetAddress(0x7F000001);
        QAccessibleInterface* control = AccessibleOf(Control(session, IDC_SERVER_ADDRESS));
        ASSERT_EQ(control->childCount(), 4);
        const QString expected[] = {QStringLiteral("127"), QStringLiteral("0"), QStringLiteral("0"),
                                    QStringLiteral("1")};
        for (int i = 0; i < 4; ++i) {
            QAccessibleInterface* field = control->child(i);
            EXPECT_EQ(field->role(), QAccessible::EditableText) << i;
            EXPECT_EQ(field->text(QAccessible::Name), QStringLiteral("第 %1 段").arg(i + 1));
            EXPECT_EQ(field->text(QAccessible::Value), expected[i]) << i;
        }
        QAccessibleEditableTextInterface* first = control->child(0)->editableTextInterface();
        ASSERT_NE(first, nullptr);
        first->replaceText(0, 3, QStringLiteral("abc"));
        EXPECT_EQ(control->child(0)->text(QAccessible::Value), QStringLiteral("127"));
        first->replaceText(0, 3, QStringLiteral("10"));
        EXPECT_EQ(control->child(0)->text(QAccessible::Value), QStringLiteral("10"));
    });
}

// A button disabled while it has the focus would drop it onto the next control (the received
// text after Start, 取消 after Stop); the user learns the new state from the button now enabled.
TEST(AccessibilityTest, StartAndStopWithTheKeyboardPassTheFocusToTheButtonNowEnabled) {
    MainWindowSession session;
    session.Run([&] {
        session.SetAddress(0x7F000001);
        session.SetPortText(QString::number(ReservedLoopbackPort()).toStdU16String());
        QWidget* start = Control(session, IDC_START_SERVER);
        QWidget* stop = Control(session, IDC_STOP_SERVER);
        start->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(start->hasFocus());
        QTest::keyClick(start, Qt::Key_Space);
        EXPECT_TRUE(session.IsListening());
        EXPECT_TRUE(stop->hasFocus());

        QTest::keyClick(stop, Qt::Key_Space);
        EXPECT_FALSE(session.IsListening());
        EXPECT_TRUE(start->hasFocus());
    });
}

// Every event the layer reports, as a screen reader would receive it.
struct Reported {
    QAccessible::Event type;
    QObject* object;
    QString removed;
    QString inserted;
    int cursor = -1;
    QString name;
};
std::vector<Reported> g_reported;

void Record(QAccessibleEvent* event) {
    Reported reported{event->type(), event->object(), {}, {}, -1, {}};
    if (event->type() == QAccessible::TextUpdated) {
        auto* update = static_cast<QAccessibleTextUpdateEvent*>(event);
        reported.removed = update->textRemoved();
        reported.inserted = update->textInserted();
    }
    if (event->type() == QAccessible::TextCaretMoved)
        reported.cursor = static_cast<QAccessibleTextCursorEvent*>(event)->cursorPosition();
    if (QAccessibleInterface* source = event->accessibleInterface())
        reported.name = source->text(QAccessible::Name);
    g_reported.push_back(reported);
}

class ReportedEventsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Qt passes no event on while no accessibility bridge is active, and offscreen there is
        // none; CTest runs this program a second time inside bench/a11y/session.
        // On a display the bridge becomes active once it has reached the accessibility bus.
        if (QGuiApplication::platformName() != QStringLiteral("offscreen"))
            RunEventsUntil([] { return QAccessible::isActive(); });
        if (!QAccessible::isActive())
            GTEST_SKIP() << "Qt's accessibility is not active here (offscreen): these cases run "
                            "in Accessibility_test_on_bus, inside bench/a11y/session";
        g_reported.clear();
        m_previous = QAccessible::installUpdateHandler(&Record);
        m_installed = true;
        view.resize(430, 170);
        view.show();
    }
    void TearDown() override {
        if (m_installed) QAccessible::installUpdateHandler(m_previous);
    }

    std::vector<Reported> Of(QAccessible::Event type) const {
        std::vector<Reported> found;
        for (const Reported& reported : g_reported)
            if (reported.type == type) found.push_back(reported);
        return found;
    }
    std::vector<Reported> Announcements() const {
        std::vector<Reported> found;
        for (const Reported& reported : Of(QAccessible::ObjectShow))
            if (AccessibleOf(reported.object)->role() == QAccessible::Notification)
                found.push_back(reported);
        return found;
    }

    LargeTextView view;

private:
    QAccessible::UpdateHandler m_previous = nullptr;
    bool m_installed = false;
};

TEST_F(ReportedEventsTest, AFloodOfTextsIsReportedAtAPaceEachChangeFollowingTheLast) {
    for (int i = 0; i < 100; ++i)
        view.SetText(u"record " + std::u16string(QString::number(i).toStdU16String()));
    // Within the pause after a report only the first change goes out.
    ASSERT_EQ(Of(QAccessible::TextUpdated).size(), 1u);
    EXPECT_EQ(Of(QAccessible::TextUpdated)[0].inserted, QStringLiteral("record 0"));
    EXPECT_EQ(Of(QAccessible::TextUpdated)[0].removed, QString());

    // The newest text follows when the pause ends.
    ASSERT_TRUE(RunEventsUntil([&] { return Of(QAccessible::TextUpdated).size() == 2; }));
    EXPECT_EQ(Of(QAccessible::TextUpdated)[1].removed, QStringLiteral("record 0"));
    EXPECT_EQ(Of(QAccessible::TextUpdated)[1].inserted, QStringLiteral("record 99"));

    view.SetText(u"last");
    ASSERT_TRUE(RunEventsUntil([&] { return Of(QAccessible::TextUpdated).size() == 3; }));
    EXPECT_EQ(Of(QAccessible::TextUpdated)[2].removed, QStringLiteral("record 99"));
    EXPECT_EQ(Of(QAccessible::TextUpdated)[2].inserted, QStringLiteral("last"));
    for (const Reported& reported : Of(QAccessible::TextUpdated)) EXPECT_EQ(reported.object, &view);
}

// The estimate of how long an utterance takes to say, against what eSpeak NG 1.51 (Orca's voice
// on Debian 12) takes at its default rate to say it as Orca does ("notification alice:hello."),
// in English and in Mandarin, for what the window says and for the longest records it reads
// out: never shorter, or the next utterance would cut it off, and at most twice as long, or the
// window would stay silent for nothing.
TEST(AccessibilityTest, AnUtteranceIsGivenAtLeastTheTimeASynthesiserTakesToSayIt) {
    const QString eighty(80, QLatin1Char('a'));
    const QString eightyHan = QString::fromUtf8("栀攀氀氀漀").repeated(16);
    const struct {
        QString text;
        int spokenMs;
    } cases[] = {
        {QStringLiteral("alice:hello"), 2166},
        {QStringLiteral("3 new records: fourth:hello"), 3480},
        {QStringLiteral("12 new records: bob:19"), 3619},
        {QStringLiteral("24999 new records: alice:hello"), 5645},
        {QString::fromUtf8("12 条新记录：bob:19"), 4064},
        {QString::fromUtf8("24999 条新记录：alice:hello"), 5643},
        {QString::fromUtf8("2060 条新记录"), 3554},
        {QStringLiteral("Listening on 127.0.0.1 port 6802"), 7008},
        {QString::fromUtf8("正在监听 127.0.0.1 端口 6802"), 6405},
        {QStringLiteral("Server stopped"), 1945},
        {QString::fromUtf8("服务器已停止"), 3017},
        {QStringLiteral("The quick brown fox jumps over the lazy dog, then naps under a tree by "
                        "the river."),
         5529},
        {eighty, 4817},
        {eightyHan, 27397},
    };
    for (const auto& c : cases) {
        EXPECT_GE(SpeakingMs(c.text), c.spokenMs) << c.text.toStdString();
        EXPECT_LE(SpeakingMs(c.text), 2 * c.spokenMs) << c.text.toStdString();
    }
}

// A record is read out to its first units, a surrogate pair never split, after how many records
// came when more than one did.
TEST(AccessibilityTest, ARecordsAnnouncementIsShortAndCountsTheRecords) {
    SetResourceModule(&TarnwickResources());
    const std::u16string full(kAnnouncedUnits, u'a');
    const std::u16string fullLessOne(kAnnouncedUnits - 1, u'a');
    const struct {
        std::uint64_t records;
        std::u16string newest;
        QString said;
    } cases[] = {
        {1, u"alice:hello", QStringLiteral("alice:hello")},
        {1, full, Q(full)},
        {1, full + u"b", Q(full) + QChar(0x2026)},
        {1, fullLessOne + u"\xD83D\xDE00" + u"tail", Q(fullLessOne) + QChar(0x2026)},
        {12, u"bob:19", QStringLiteral("12 条新记录：bob:19")},
        {2, u"你好:世界", QStringLiteral("2 条新记录：你好:世界")},
        {1, u"\x4E00:", QString(QChar(0x4E00)) + u':'},
        // "hello:b" read from one byte on: how many, not the text
        {2060, u"\x6800\x6500\x6C00\x6C00\x6F00:\x6200", QStringLiteral("2060 条新记录")},
        {1, u"\x6C00\x6F00:", QStringLiteral("1 条新记录")},
    };
    for (const auto& c : cases) EXPECT_EQ(RecordsAnnouncement(c.records, c.newest), c.said);
    SetResourceModule(nullptr);
}

// Bytes that are no UTF-16LE text are not read out as the characters they make: how many records
// came and what the newest looks like instead. A read begun at an odd byte of ASCII keeps its
// count alone.
TEST(AccessibilityTest, ARecordsAnnouncementOfBytesThatAreNoTextSaysWhatTheyLookLike) {
    SetResourceModule(&TarnwickResources());
    const std::u16string garbled(99981, u'\x4141');
    const struct {
        std::uint64_t records;
        std::u16string newest;
        RecordLook look;
        QString said;
    } cases[] = {
        {12, garbled, RecordLook::Utf8,
         QStringLiteral("12 条新记录，不是 UTF-16LE 文本，像 UTF-8 或 ASCII")},
        {1, u"\x6100\x6c00\x0069:\x6800", RecordLook::Utf16Be,
         QStringLiteral("1 条新记录，不是 UTF-16LE 文本，像 UTF-16BE 或错开一个字节")},
        {3, std::u16string(500, u'\xCDCD'), RecordLook::OneUnitRepeated,
         QStringLiteral("3 条新记录，不是 UTF-16LE 文本，同一个字符反复出现")},
        {2060, u"\x6800\x6500:\x6200", RecordLook::Utf16Be, QStringLiteral("2060 条新记录")},
        {2, u"alice:hello", RecordLook::Text, QStringLiteral("2 条新记录：alice:hello")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RecordsAnnouncement(c.records, c.newest, c.look), c.said) << c.records;
    SetResourceModule(nullptr);
}

// A screen reader speaks the line at the caret whenever the box gets the focus: of a line of
// 100000 units it gets a piece that can be listened to, and the length of the whole; the pieces
// read on to the end, and characters, words and ranges are the text's own.
TEST(AccessibilityTest, TheBoxGivesALongLineInPiecesAndTheExactTextByCharacterWordAndRange) {
    std::u16string words;
    while (words.size() < 100000) words += u"alpha beta\x4E2D\x6587 ";
    const std::u16string garbled(99981, u'\x4141');
    for (const std::u16string* text : {&garbled, static_cast<const std::u16string*>(&words)}) {
        LargeTextView view;
        view.SetText(*text);
        QAccessibleTextInterface* accessible = AccessibleOf(&view)->textInterface();
        ASSERT_NE(accessible, nullptr);
        const int count = accessible->characterCount();
        ASSERT_EQ(count, static_cast<int>(text->size()));
        EXPECT_EQ(accessible->text(0, count), Q(*text));
        EXPECT_EQ(AccessibleOf(&view)->text(QAccessible::Description),
                  QStringLiteral("本行共 %1 个字符").arg(count));

        int start = -1;
        int end = -1;
        const QString first = accessible->textAtOffset(-2, QAccessible::LineBoundary, &start, &end);
        EXPECT_EQ(start, 0);
        EXPECT_LE(first.size(), static_cast<qsizetype>(kMostReadingUnits));
        EXPECT_EQ(first, Q(text->substr(0, static_cast<std::size_t>(end))));

        // Line after line to the end gives back the text, and back from the end the same lines.
        QString joined;
        QStringList lines;
        int at = 0;
        while (at < count) {
            const QString line =
                accessible->textAtOffset(at, QAccessible::LineBoundary, &start, &end);
            ASSERT_EQ(start, at);
            ASSERT_LE(line.size(), static_cast<qsizetype>(kMostReadingUnits));
            joined += line;
            lines << line;
            const QString next =
                accessible->textAfterOffset(at, QAccessible::LineBoundary, &start, &end);
            ASSERT_EQ(start, at + line.size());
            at = start;
            ASSERT_TRUE(at == count || !next.isEmpty());
        }
        EXPECT_EQ(joined, Q(*text));
        EXPECT_EQ(accessible->textBeforeOffset(count, QAccessible::LineBoundary, &start, &end),
                  lines.value(lines.size() - 2));
        EXPECT_EQ(accessible->textAfterOffset(count, QAccessible::LineBoundary, &start, &end),
                  QString());

        for (const int offset : {0, 1, 12345, 99980}) {
            EXPECT_EQ(accessible->textAtOffset(offset, QAccessible::CharBoundary, &start, &end),
                      QString(QChar((*text)[static_cast<std::size_t>(offset)])))
                << offset;
            EXPECT_EQ(accessible->text(offset, offset + 7),
                      Q(text->substr(static_cast<std::size_t>(offset), 7)));
        }
        if (text == &words) {
            // 12345 is inside the 950th "beta" (13 units a round, 949 of them before 12337).
            EXPECT_EQ(accessible->textAtOffset(12345, QAccessible::WordBoundary, &start, &end),
                      QStringLiteral("beta"));
            EXPECT_EQ(start, 12343);
        }
        // After Tab the whole text is selected and the caret is at its end: the last piece.
        view.SelectAll();
        const QString last = accessible->textAtOffset(-2, QAccessible::LineBoundary, &start, &end);
        EXPECT_EQ(end, count);
        EXPECT_EQ(last, lines.constLast());
    }

    LargeTextView shortText;
    shortText.SetText(u"alice:hello\nbob");
    QAccessibleTextInterface* accessible = AccessibleOf(&shortText)->textInterface();
    int start = -1;
    int end = -1;
    EXPECT_EQ(accessible->textAtOffset(3, QAccessible::LineBoundary, &start, &end),
              QStringLiteral("alice:hello\n"));
    EXPECT_EQ(accessible->textAfterOffset(3, QAccessible::LineBoundary, &start, &end),
              QStringLiteral("bob"));
    EXPECT_EQ(AccessibleOf(&shortText)->text(QAccessible::Description), QString());
}

// The window tells a screen reader what it does and what comes in: the server starting and
// stopping, the first record as soon as what came before has been said, then at most one
// announcement every two seconds, the newest record after how many came.
TEST_F(ReportedEventsTest, TheWindowAnnouncesStartStopAndRecordsAtAPaceThatCanBeFollowed) {
    MainWindowSession session;
    session.Run([&] {
        Control(session, IDC_START_SERVER)->setFocus(Qt::TabFocusReason);
        const std::uint16_t port = session.StartOnFreePort();
        ASSERT_NE(port, 0);
        ASSERT_FALSE(Announcements().empty());
        EXPECT_EQ(Announcements().back().name,
                  QStringLiteral("正在监听 127.0.0.1 端口 %1").arg(port));
        // The object that speaks is no child of the window: the window would be read first.
        EXPECT_EQ(AccessibleOf(Announcements().back().object)->parent()->role(),
                  QAccessible::Application);
        // Said after the focus has moved to Stop: a screen reader stops reading one for the
        // other, and this one says what happened.
        const auto firstOf = [](const std::function<bool(const Reported&)>& match) {
            return std::find_if(g_reported.begin(), g_reported.end(), match) - g_reported.begin();
        };
        EXPECT_LT(firstOf([&](const Reported& reported) {
                      return reported.type == QAccessible::Focus &&
                             reported.object == Control(session, IDC_STOP_SERVER);
                  }),
                  firstOf([](const Reported& reported) {
                      return reported.type == QAccessible::ObjectShow &&
                             AccessibleOf(reported.object)->role() == QAccessible::Notification;
                  }));

        LoopbackClient client(port);
        ASSERT_TRUE(RunEventsUntil([&] { return !session.user.shown.empty(); }));
        const int noDelay = 1;
        ::setsockopt(client.Descriptor(), IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
        const auto sendAndWait = [&](const std::u16string& first) {
            ASSERT_TRUE(client.Send(RecordBytes(first, u"hello")));
            ASSERT_TRUE(RunEventsUntil([&] {
                return session.dlg().m_strReceived->toStdU16String() == first + u":hello";
            }));
        };
        // The box that announced the client has cut "listening" off: the first record is said
        // at once.
        g_reported.clear();
        sendAndWait(u"12345");
        ASSERT_EQ(Announcements().size(), 1u);
        EXPECT_EQ(Announcements()[0].name, QStringLiteral("12345:hello"));
        for (const char16_t* first : {u"second", u"third", u"fourth"}) sendAndWait(first);
        // The next one waits until the first has been said: a number takes its time, more than
        // the two seconds between announcements.
        RunEventsFor(2500);
        EXPECT_EQ(Announcements().size(), 1u);
        ASSERT_TRUE(RunEventsUntil([&] { return Announcements().size() == 2; }, 5000));
        EXPECT_EQ(Announcements()[1].name, QStringLiteral("3 条新记录：fourth:hello"));
        RunEventsFor(300);
        EXPECT_EQ(Announcements().size(), 2u);

        session.Click(IDC_STOP_SERVER);
        EXPECT_EQ(Announcements().back().name, QStringLiteral("服务器已停止"));
    });
}

// A client that sends ASCII where UTF-16LE belongs is told as such, not as Han characters.
TEST_F(ReportedEventsTest, TheWindowSaysWhatRecordsThatAreNoTextLookLike) {
    MainWindowSession session;
    session.Run([&] {
        const std::uint16_t port = session.StartOnFreePort();
        ASSERT_NE(port, 0);
        LoopbackClient client(port);
        ASSERT_TRUE(RunEventsUntil([&] { return !session.user.shown.empty(); }));
        g_reported.clear();
        ASSERT_TRUE(client.Send(std::vector<unsigned char>(1000, 'A')));
        ASSERT_TRUE(RunEventsUntil([&] { return !Announcements().empty(); }, 5000));
        EXPECT_TRUE(QRegularExpression(
                        QStringLiteral("^\\d+ 条新记录，不是 UTF-16LE 文本，像 UTF-8 或 ASCII$"))
                        .match(Announcements()[0].name)
                        .hasMatch())
            << Announcements()[0].name.toStdString();
    });
}

TEST_F(ReportedEventsTest, CaretMovesAreReportedFromTheEventLoopOnceForManyMoves) {
    view.SetText(u"alice:hello\nbob");
    g_reported.clear();
    view.SelectAll();
    EXPECT_TRUE(Of(QAccessible::TextCaretMoved).empty());
    ASSERT_TRUE(RunEventsUntil([&] { return !Of(QAccessible::TextCaretMoved).empty(); }));
    EXPECT_EQ(Of(QAccessible::TextCaretMoved)[0].cursor, 15);
    EXPECT_FALSE(Of(QAccessible::TextSelectionChanged).empty());

    g_reported.clear();
    view.setFocus();
    QTest::keyClick(&view, Qt::Key_Home);
    QTest::keyClick(&view, Qt::Key_Right);
    ASSERT_TRUE(RunEventsUntil([&] { return !Of(QAccessible::TextCaretMoved).empty(); }));
    // Two moves before the event loop ran: one report, of where the caret is now.
    ASSERT_EQ(Of(QAccessible::TextCaretMoved).size(), 1u);
    EXPECT_EQ(Of(QAccessible::TextCaretMoved)[0].cursor, 13);  // the start of "bob", then one on
}

// A field entered from the keyboard is announced once: the focus first, then the selection of
// its text, as one change. Orca reads a selection that comes before the focus, and then the
// field with its selection again ("192 selected" twice).
TEST(FieldEventsTest, AFieldEnteredFromTheKeyboardIsAnnouncedBeforeItsSelection) {
    if (QGuiApplication::platformName() != QStringLiteral("offscreen"))
        RunEventsUntil([] { return QAccessible::isActive(); });
    if (!QAccessible::isActive())
        GTEST_SKIP() << "Qt's accessibility is not active here (offscreen): this case runs in "
                        "Accessibility_test_on_bus, inside bench/a11y/session";
    MainWindowSession session;
    session.Run([&] {
        QAccessibleInterface* group = AccessibleOf(Control(session, IDC_SERVER_ADDRESS));
        const auto field = [group](int index) {
            return static_cast<QWidget*>(group->child(index)->object());
        };
        struct Case {
            const char* name;
            QWidget* from;
            std::function<void()> keys;
            QWidget* entered;
        };
        const Case cases[] = {
            {"Tab into the address", Control(session, IDCANCEL),
             [&] { QTest::keyClick(Control(session, IDCANCEL), Qt::Key_Tab); }, field(0)},
            {"Tab into the port", field(0), [&] { QTest::keyClick(field(0), Qt::Key_Tab); },
             Control(session, IDC_PORT)},
            {"Shift+Tab into the port", Control(session, IDC_START_SERVER),
             [&] {
                 QTest::keyClick(Control(session, IDC_START_SERVER), Qt::Key_Tab,
                                 Qt::ShiftModifier);
             },
             Control(session, IDC_PORT)},
            {"a full field moves on", field(0),
             [&] { QTest::keyClicks(field(0), QStringLiteral("192")); }, field(1)},
            {"a dot moves on", field(0), [&] { QTest::keyClicks(field(0), QStringLiteral("10.")); },
             field(1)},
        };
        for (const Case& c : cases) {
            session.SetAddress(0x7F000001);
            session.SetPortText(u"6802");
            c.from->setFocus(Qt::OtherFocusReason);
            if (auto* from = qobject_cast<QLineEdit*>(c.from)) from->selectAll();
            RunEventsFor(20);
            g_reported.clear();
            const QAccessible::UpdateHandler previous = QAccessible::installUpdateHandler(&Record);
            c.keys();
            RunEventsFor(50);
            QAccessible::installUpdateHandler(previous);

            ASSERT_TRUE(c.entered->hasFocus()) << c.name;
            auto* edit = qobject_cast<QLineEdit*>(c.entered);
            ASSERT_NE(edit, nullptr) << c.name;
            EXPECT_EQ(edit->selectedText(), edit->text()) << c.name;
            int focusEvents = 0;
            for (const Reported& reported : g_reported) {
                if (reported.object != c.entered) continue;
                if (reported.type == QAccessible::Focus) ++focusEvents;
                if (focusEvents == 0) {
                    EXPECT_NE(reported.type, QAccessible::TextSelectionChanged)
                        << c.name << ": a selection before the focus";
                }
            }
            EXPECT_EQ(focusEvents, 1) << c.name;
        }
    });
}

}  // namespace
