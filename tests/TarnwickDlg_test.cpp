// The main window: how it opens, Start and Stop with the server on loopback, every start failure,
// the port field's texts, received records, Enter, Esc and closing, and the About box over it.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/ResourceModule.h"
#include "platform/controls/LargeTextView.h"
#include "platform/controls/PacedAction.h"
#include "platform/windows/DialogUnits.h"
#include "platform/windows/SystemMenu.h"
#include "support/FakeHost.h"
#include "support/ListenFault.h"
#include "support/LoopbackClient.h"
#include "support/ModalDriver.h"
#include "support/ProcessProbes.h"
#include "support/ReferenceDisplayText.h"
#include "support/ScriptedUser.h"
#include "ui/Resource.h"
#include "ui/Resources.h"
#include "ui/TarnwickDlg.h"
#include "ui/UnannouncedRecords.h"

// Drives the real dialog with simulated clicks and keys from a body that RunModal calls while the
// window is open, and checks its controls, its sockets and the message boxes it asked for. This
// definition takes the place of the library's listen in the whole test program, so that
// FailNextListens can make a coming call fail. The fixture provides the resources, a fake host and
// a scripted user before a test builds its window. Clients connect over loopback, and
// RunEventsUntil and RunEventsFor turn the event loop so that the window can accept and read. A
// body ends by closing its window.
extern "C" int listen(int fd, int backlog) noexcept {
    return ListenOrFail(fd, backlog);
}

namespace {

QWidget* Item(QWidget* window, int id) {
    return DialogControl(window, id);
}

QLineEdit* Port(QWidget* window) {
    return qobject_cast<QLineEdit*>(Item(window, IDC_PORT));
}

QString TextOf(QWidget* window, int id) {
    // The received text is in a LargeTextView and the other texts are in line edits. The id has to
    // name one of these two kinds, as the second cast is used without a check.
    if (const auto* box = dynamic_cast<const LargeTextView*>(Item(window, id)))
        return QString::fromStdU16String(box->Text());
    return qobject_cast<const QLineEdit*>(Item(window, id))->text();
}

QString Received(QWidget* window) {
    return TextOf(window, IDC_RECEIVED_TEXT);
}

// The four address fields as the user sees them.
QStringList AddressFields(QWidget* window) {
    QStringList fields;
    // findChildren gives the fields in the order of the child list, which the tests compare from
    // the first number of the address to the last.
    for (const QLineEdit* field : Item(window, IDC_SERVER_ADDRESS)->findChildren<QLineEdit*>())
        fields << field->text();
    return fields;
}

// The click is delivered synchronously, so what the button's handler does, message boxes included,
// is over when this returns and can be checked on the next line.
void Click(QWidget* window, int id) {
    QTest::mouseClick(Item(window, id), Qt::LeftButton);
}

// The key goes to whatever has the focus at that moment, so callers set the focus first, often by
// way of TypePort. There has to be a focus widget.
void PressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(QApplication::focusWidget(), key, modifiers);
}

// Replaces the port field's text as the user would: select all, delete, type.
void TypePort(QWidget* window, const QString& text) {
    QLineEdit* port = Port(window);
    // The focus stays in the port field afterwards; the tests that press Enter next depend on
    // that.
    port->setFocus();
    port->selectAll();
    QTest::keyClick(port, Qt::Key_Backspace);
    QTest::keyClicks(port, text);
}

// Clears the address field and types `text` into it, each key where the focus is then.
void TypeAddress(QWidget* window, const QString& text) {
    dynamic_cast<AddressEdit*>(Item(window, IDC_SERVER_ADDRESS))->ClearAddress();
    Item(window, IDC_SERVER_ADDRESS)->setFocus();
    // The focus moves on through the four fields while an address is typed, so it is asked for
    // again before each key. Keys sent to one fixed widget would all land in the same field.
    for (const QChar key : text) QTest::keyClicks(QApplication::focusWidget(), QString(key));
}

// A socket that holds 127.0.0.1:`port` while it lives.
class PortHolder {
public:
    // Nothing is thrown on failure; Bound tells whether the port was had. That makes a temporary
    // PortHolder a probe as well: Bound is false while another socket listens on the port.
    explicit PortHolder(std::uint16_t port) : m_fd(::socket(AF_INET, SOCK_STREAM, 0)) {
        // Past TIME_WAIT of connections that ended, as the window's own sockets bind.
        const int reuse = 1;
        ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Listening is part of holding the port: on Linux, sockets with SO_REUSEADDR may share a
        // port as long as none of them listens. Only the listening socket makes the window's own
        // bind fail.
        m_bound = ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                  ::listen(m_fd, 1) == 0;
    }
    ~PortHolder() { ::close(m_fd); }
    bool Bound() const { return m_bound; }

private:
    int m_fd;
    bool m_bound;
};

// The descriptor is -1 while there is no listening socket. This looks at the socket itself, where
// ShowsListening looks at the buttons.
bool IsListening(const CTarnwickDlg& dlg) {
    return dlg.m_serverSocket.Descriptor() != -1;
}

bool ShowsListening(QWidget* window) {
    return !Item(window, IDC_START_SERVER)->isEnabled() &&
           Item(window, IDC_STOP_SERVER)->isEnabled();
}

// Not the opposite of ShowsListening: when both buttons are enabled, or both disabled, the two
// functions are both false.
bool ShowsStopped(QWidget* window) {
    return Item(window, IDC_START_SERVER)->isEnabled() &&
           !Item(window, IDC_STOP_SERVER)->isEnabled();
}

// The host and the scripted user are members, so they exist before SetUp and outlive the windows
// that the tests build. The resource module is set for the length of each test, and the windows
// have to be built within it.
class TarnwickDlgTest : public ::testing::Test {
protected:
    void SetUp() override { SetResourceModule(&TarnwickResources()); }
    void TearDown() override { SetResourceModule(nullptr); }

    std::vector<std::u16string> Messages() const {
        std::vector<std::u16string> texts;
        for (const MessageBoxRequest& shown : user.shown)
            texts.push_back(shown.text.toStdU16String());
        return texts;
    }
    // Connects a client to `port`, lets the window accept it and returns it.
    std::unique_ptr<LoopbackClient> Connect(std::uint16_t port) {
        // Boxes from earlier connections may already be recorded, so the wait is for one more than
        // before and not for a first one.
        const std::size_t before = user.shown.size();
        auto client = std::make_unique<LoopbackClient>(port);
        EXPECT_TRUE(client->Connected());
        EXPECT_TRUE(RunEventsUntil([&] { return user.shown.size() > before; }));
        const MessageBoxRequest& box = user.shown.back();
        EXPECT_EQ(box.text.toStdU16String(), u"Client Request Connection");
        EXPECT_EQ(box.caption, QCoreApplication::applicationName());
        EXPECT_FALSE(box.caption.isEmpty());
        EXPECT_EQ(box.icon, QMessageBox::Warning);
        // The event loop runs a little longer, so that what the window does once its box has
        // closed is done before the caller sends or clicks.
        RunEventsFor(20);
        return client;
    }

    FakeHost host;  // resolves to nothing: the address field keeps 127.0.0.1
    // The boxes recorded in `shown` outlast the window that asked for them, so a test with several
    // windows clears the list before each one whose messages it counts.
    ScriptedUser user;
};

TEST_F(TarnwickDlgTest, AFreshWindowShowsTheInitialAddressPortAndState) {
    struct Case {
        std::vector<std::uint32_t> hostAddresses;
        QStringList fields;
    };
    const Case cases[] = {
        {{}, {u"127"_qs, u"0"_qs, u"0"_qs, u"1"_qs}},
        {{FakeHost::Address(192, 168, 1, 20), FakeHost::Address(10, 0, 0, 1)},
         {u"192"_qs, u"168"_qs, u"1"_qs, u"20"_qs}},
    };
    for (const Case& c : cases) {
        // Set before the window is built, because the window takes the host's address when it
        // opens.
        host.addresses = c.hostAddresses;
        CTarnwickDlg dlg;
        const int result = RunModal(dlg, [&](QWidget* window) {
            EXPECT_EQ(window->windowTitle(), u"Tarnwick"_qs);
            EXPECT_EQ(AddressFields(window), c.fields);
            EXPECT_EQ(Port(window)->text(), u"6802"_qs);
            EXPECT_EQ(Received(window), QString());
            EXPECT_TRUE(ShowsStopped(window));
            EXPECT_EQ(QApplication::focusWidget(), Item(window, IDCANCEL));
            EXPECT_FALSE(window->windowIcon().isNull());

            const SystemMenu* menu = dlg.GetSystemMenu();
            ASSERT_NE(menu, nullptr);
            const std::vector<SystemMenu::Item>& items = menu->Items();
            // The three entries below are indexed from the end, so a shorter menu has to stop the
            // test here.
            ASSERT_GE(items.size(), 3u);
            EXPECT_EQ(items[items.size() - 3].command, SC_CLOSE);
            EXPECT_EQ(items[items.size() - 2].command, 0);  // a separator
            EXPECT_EQ(items.back().command, IDM_ABOUT);
            EXPECT_EQ(items.back().text, u"关于 Tarnwick(&A)..."_qs);

            // Neither resizable nor maximisable, but minimisable, and kept on top.
            EXPECT_EQ(window->minimumSize(), window->maximumSize());
            EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
            EXPECT_TRUE(window->windowFlags() & Qt::WindowMinimizeButtonHint);
            EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
            EXPECT_EQ(window->size(), MapDialogRect(BaseUnitsOf(*window), 0, 0, 299, 158).size());

            EXPECT_EQ(Item(window, IDC_SERVER_ADDRESS)->accessibleName(), u"服务器地址"_qs);
            EXPECT_EQ(Item(window, IDC_PORT)->accessibleName(), u"端口"_qs);
            EXPECT_EQ(Item(window, IDC_RECEIVED_TEXT)->accessibleName(), u"接收内容"_qs);
            EXPECT_EQ(Item(window, IDC_START_SERVER)->accessibleName(), u"启动服务器"_qs);
            EXPECT_EQ(Item(window, IDC_STOP_SERVER)->accessibleName(), u"停止服务器"_qs);
            EXPECT_EQ(Item(window, IDCANCEL)->accessibleName(), u"取消"_qs);
            Click(window, IDCANCEL);
        });
        EXPECT_EQ(result, IDCANCEL);
    }
    EXPECT_TRUE(user.shown.empty());
}

TEST_F(TarnwickDlgTest, TheWindowHasTheSizeWorkedOutByHandForItsFont) {
    CTarnwickDlg dlg;
    RunModal(dlg, [&](QWidget* window) {
        // QFontInfo tells which font is really used, where the widget's font only says what was
        // asked for. On a machine without that font the figures would not hold.
        const QFontInfo font(window->font());
        if (font.family() != u"Noto Sans CJK SC"_qs || font.pixelSize() != 12) {
            // GTEST_SKIP returns from this function only, so the window is closed first; otherwise
            // RunModal would be left with an open dialog.
            Click(window, IDCANCEL);
            GTEST_SKIP() << "the figures are for Noto Sans CJK SC at 12 px, not "
                         << font.family().toStdString() << " at " << font.pixelSize() << " px";
        }
        // Base units 7 x 17 (see DialogUnits_test): 299 x 158 dialog units are 523.25 x 335.75.
        EXPECT_EQ(window->size(), QSize(523, 336));
        Click(window, IDCANCEL);
    });
}

TEST_F(TarnwickDlgTest, StartListensStopClosesAndStartWorksAgain) {
    const std::uint16_t port = ReservedLoopbackPort();
    {
        // The window has a scope of its own, so that the last check of the port runs after its
        // destruction.
        CTarnwickDlg dlg;
        RunModal(dlg, [&](QWidget* window) {
            TypePort(window, QString::number(port));
            Click(window, IDC_START_SERVER);
            EXPECT_TRUE(ShowsListening(window));
            EXPECT_EQ(Port(window)->text(), QString::number(port));
            auto client = Connect(port);

            Click(window, IDC_STOP_SERVER);
            EXPECT_TRUE(ShowsStopped(window));
            EXPECT_FALSE(IsListening(dlg));
            // Stop closes the accepted connection too and not just the listening socket: the
            // client sees its stream end, and the next attempt to connect is refused.
            EXPECT_EQ(client->WaitForPeerChange(), LoopbackClient::Peer::EndOfStream);
            EXPECT_FALSE(LoopbackClient(port).Connected());

            Click(window, IDC_START_SERVER);
            EXPECT_TRUE(ShowsListening(window));
            // The system completes this connection from the listen queue without the window's
            // help. The event loop is not turned again before the window closes, so no second
            // request box appears and one message is expected below.
            EXPECT_TRUE(LoopbackClient(port).Connected());
            Click(window, IDCANCEL);
        });
        EXPECT_EQ(Messages(), std::vector<std::u16string>{u"Client Request Connection"});
        // The dialog has ended, but its object still lives and keeps the listening socket, so the
        // port cannot be had yet.
        EXPECT_FALSE(PortHolder(port).Bound()) << "the window's object still holds its sockets";
    }
    EXPECT_TRUE(PortHolder(port).Bound()) << "the window's sockets are closed with it";
}

// The address the listening socket is bound to, as text.
std::string ListeningAddress(const CTarnwickDlg& dlg) {
    // If the socket has no address, as with descriptor -1, the result is empty and equals none of
    // the expected addresses.
    sockaddr_in local{};
    socklen_t length = sizeof local;
    if (::getsockname(static_cast<int>(dlg.m_serverSocket.Descriptor()),
                      reinterpret_cast<sockaddr*>(&local), &length) != 0)
        return {};
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &local.sin_addr, text, sizeof text);
    return text;
}

TEST_F(TarnwickDlgTest, StartListensOnTheFourFieldsOfTheAddressInTheirOrder) {
    // Four different numbers, so that no two fields can trade places unseen; Linux answers on
    // every address of 127/8.
    struct Case {
        const char* name;
        std::vector<std::uint32_t> hostAddresses;
        QString typed;  // empty: the host's address that the window found stays
        const char* address;
    };
    const Case cases[] = {
        {"typed", {}, u"127.1.2.3"_qs, "127.1.2.3"},
        {"found on the host", {FakeHost::Address(127, 3, 2, 1)}, {}, "127.3.2.1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.addresses = c.hostAddresses;
        const std::uint16_t port = ReservedLoopbackPort();
        // The box count and the message list below are for this window alone, so the messages of
        // the case before are dropped.
        user.shown.clear();
        CTarnwickDlg dlg;
        RunModal(dlg, [&](QWidget* window) {
            if (!c.typed.isEmpty()) TypeAddress(window, c.typed);
            TypePort(window, QString::number(port));
            Click(window, IDC_START_SERVER);
            ASSERT_TRUE(ShowsListening(window));
            EXPECT_EQ(ListeningAddress(dlg), c.address);
            LoopbackClient client(port, c.address);
            EXPECT_TRUE(client.Connected());
            EXPECT_TRUE(RunEventsUntil([&] { return user.shown.size() == 1; }));
            Click(window, IDCANCEL);
        });
        EXPECT_EQ(Messages(), std::vector<std::u16string>{u"Client Request Connection"});
    }
}

TEST_F(TarnwickDlgTest, EachStartFailureShowsItsMessageAndLeavesStartEnabled) {
    struct Case {
        const char* name;
        std::function<void(QWidget*, std::uint16_t)> prepare;
        std::u16string_view message;
    };
    const std::uint16_t port = ReservedLoopbackPort();
    // An address or port that cannot be had gives "Failed to create", while a failing listen gives
    // "Failed". The middle case needs no preparation, since its target is the port that `holder`
    // keeps.
    const Case cases[] = {
        {"broadcast address",
         [](QWidget* window, std::uint16_t) { TypeAddress(window, u"255.255.255.255"_qs); },
         u"Failed to create"},
        {"port in use", [](QWidget*, std::uint16_t) {}, u"Failed to create"},
        {"listen fails", [](QWidget*, std::uint16_t) { FailNextListens(1); }, u"Failed"},
    };
    for (const Case& c : cases) {
        // The holder is built before `prepare` runs: it calls the replaced listen itself and would
        // use up the single failure meant for the window.
        PortHolder holder(port);
        ASSERT_TRUE(holder.Bound());
        // The names are compared as strings, since comparing two char pointers would compare
        // addresses. Only the "port in use" case aims at the held port; the others get a free one,
        // so that their own cause is the one that shows.
        const std::uint16_t target =
            std::string(c.name) == "port in use" ? port : ReservedLoopbackPort();
        user.shown.clear();
        CTarnwickDlg dlg;
        RunModal(dlg, [&](QWidget* window) {
            TypePort(window, QString::number(target));
            c.prepare(window, target);
            Click(window, IDC_START_SERVER);
            ASSERT_EQ(user.shown.size(), 1u) << c.name;
            EXPECT_EQ(user.shown[0].text.toStdU16String(), c.message) << c.name;
            EXPECT_EQ(user.shown[0].caption.toStdU16String(), u"TarnwickDlg_test") << c.name;
            EXPECT_EQ(user.shown[0].icon, QMessageBox::Warning) << c.name;
            EXPECT_EQ(user.shown[0].owner, window) << c.name;
            EXPECT_TRUE(ShowsStopped(window)) << c.name;
            Click(window, IDCANCEL);
        });
        // Takes back a failure that was armed but not used, for example when the test stopped
        // before listening, so that it cannot hit the next case or test.
        FailNextListens(0);
    }
}

TEST_F(TarnwickDlgTest, ThePortFieldIsReadAsANumberAndOutOfRangePortsAreRefused) {
    constexpr std::u16string_view kNoNumber = u"请输入一个正整数。";
    constexpr std::u16string_view kOutOfRange = u"请输入一个介于 1 和 65535 之间的整数。";
    const QString port = QString::number(ReservedLoopbackPort());
    struct Case {
        QString text;
        std::u16string_view message;  // empty: Start listens on `port`
        bool edge = false;  // in range, but another program may hold it, or it may need root:
                            // Start may fail to listen, never for the range
    };
    // Spaces, a plus sign and letters after the digits are accepted, and text without a leading
    // number gets the message for no number. -1 is a number and is refused for its range. Cut to
    // 16 bits, 70000 would be 4464, a valid port, so the range has to be checked on the whole
    // value.
    const Case cases[] = {
        {u" "_qs + port + u" "_qs, {}}, {port + u"abc"_qs, {}},
        {u"+"_qs + port, {}},           {QString(), kNoNumber},
        {u"abc"_qs, kNoNumber},         {u"70000"_qs, kOutOfRange},
        {u"0"_qs, kOutOfRange},         {u"-1"_qs, kOutOfRange},
        {u"65536"_qs, kOutOfRange},     {u"1"_qs, {}, true},
        {u"65535"_qs, {}, true},
    };
    // One window serves all the cases, so a case that gets it listening has to stop it again
    // before the next.
    CTarnwickDlg dlg;
    RunModal(dlg, [&](QWidget* window) {
        for (const Case& c : cases) {
            const std::string name = "port text '" + c.text.toStdString() + "'";
            user.shown.clear();
            TypePort(window, c.text);
            // The focus is moved away first. Finding it in the port field afterwards then proves
            // that the window put it there.
            Item(window, IDCANCEL)->setFocus();
            Click(window, IDC_START_SERVER);
            if (c.edge) {
                for (const MessageBoxRequest& box : user.shown)
                    EXPECT_NE(box.text.toStdU16String(), kOutOfRange) << name;
                // Whether this port could be had depends on the machine, so both outcomes are
                // accepted; only the stopped state is restored.
                if (IsListening(dlg)) Click(window, IDC_STOP_SERVER);
                continue;
            }
            if (c.message.empty()) {
                EXPECT_TRUE(user.shown.empty()) << name;
                EXPECT_TRUE(ShowsListening(window)) << name;
                EXPECT_TRUE(LoopbackClient(port.toUShort()).Connected()) << name;
                Click(window, IDC_STOP_SERVER);
                continue;
            }
            ASSERT_EQ(user.shown.size(), 1u) << name;
            EXPECT_EQ(user.shown[0].text.toStdU16String(), c.message) << name;
            EXPECT_EQ(user.shown[0].icon, QMessageBox::Warning) << name;
            EXPECT_FALSE(IsListening(dlg)) << name;
            EXPECT_TRUE(ShowsStopped(window)) << name;
            EXPECT_EQ(QApplication::focusWidget(), Port(window)) << name;
            // The refused text stays as it was typed and is selected whole, so that the user's
            // next key replaces it. For the empty text the selection is empty too.
            EXPECT_EQ(Port(window)->selectedText(), c.text) << name;
            EXPECT_EQ(Port(window)->text(), c.text) << name;
        }
        Click(window, IDCANCEL);
    });
}

TEST_F(TarnwickDlgTest, ARecordReplacesTheTextAndPutsTheListeningPortBackButNotTheAddress) {
    const std::uint16_t port = ReservedLoopbackPort();
    CTarnwickDlg dlg;
    RunModal(dlg, [&](QWidget* window) {
        TypePort(window, QString::number(port));
        Click(window, IDC_START_SERVER);
        auto client = Connect(port);
        TypePort(window, u"1234"_qs);
        TypeAddress(window, u"10.1.2.3"_qs);

        ASSERT_TRUE(client->Send(RecordBytes(u"alice", u"hello")));
        // A record carries a name and a text, which the window shows joined by a colon: "alice"
        // and "hello" become "alice:hello".
        EXPECT_TRUE(RunEventsUntil([&] { return Received(window) == u"alice:hello"_qs; }));
        EXPECT_EQ(Port(window)->text(), QString::number(port));
        EXPECT_EQ(AddressFields(window), QStringList({u"10"_qs, u"1"_qs, u"2"_qs, u"3"_qs}));

        ASSERT_TRUE(client->Send(RecordBytes(u"bob", u"second")));
        EXPECT_TRUE(RunEventsUntil([&] { return Received(window) == u"bob:second"_qs; }));
        EXPECT_EQ(dlg.m_strReceived->toStdU16String(), u"bob:second");
        Click(window, IDCANCEL);
    });
}

// A client that sends each record over a connection of its own, closes it and connects again at
// once, 20 times: its record comes before its next request, so the record is in the received-text
// box before that request's box opens, every one in order, though the connection it came on left
// the slot. Each record and the next request are made while the box of the connection before is
// open, so that both wait when its OK is given.
TEST_F(TarnwickDlgTest, AClientReconnectingForEveryRecordHasEachShownBeforeTheNextBox) {
    constexpr int kRecords = 20;
    const auto record = [](int i) {
        return RecordBytes(u"record", QString::number(i).toStdU16String());
    };
    const auto text = [](int i) { return u"record:"_qs + QString::number(i); };
    const std::uint16_t port = ReservedLoopbackPort();
    CTarnwickDlg dlg;
    int connections = 0;
    std::vector<QString> shownAtBox;
    RunModal(dlg, [&](QWidget* window) {
        TypePort(window, QString::number(port));
        Click(window, IDC_START_SERVER);
        ASSERT_TRUE(ShowsListening(window));
        // The client is local, so its connection closes as soon as the record is sent. The record
        // takes the count before it is raised: the first call sends record 0 and leaves
        // `connections` at 1.
        const auto sendOnANewConnection = [&] {
            LoopbackClient client(port);
            EXPECT_TRUE(client.Connected());
            EXPECT_TRUE(client.Send(record(connections++)));
        };
        // Runs while a request box is open: it notes the text shown at that moment and then queues
        // the next record and request. Box 0 sends record 1 and so on to box 18, which sends
        // record 19; box 19 finds the count at 20 and sends nothing, so there are 20 boxes in all.
        user.whileOpen = [&](const MessageBoxRequest&) {
            shownAtBox.push_back(Received(window));
            if (connections < kRecords) sendOnANewConnection();
        };
        sendOnANewConnection();
        EXPECT_TRUE(RunEventsUntil(
            [&] {
                // The last record comes after the last box has opened, so the count of boxes is
                // not enough: the wait also needs that box closed and "record:19" shown.
                return static_cast<int>(user.shown.size()) == kRecords && user.open == 0 &&
                       Received(window) == text(kRecords - 1);
            },
            20000));
        Click(window, IDCANCEL);
    });
    ASSERT_EQ(shownAtBox.size(), static_cast<std::size_t>(kRecords));
    // When the first box opens no record has been shown yet; from then on box n has to find record
    // n - 1.
    EXPECT_EQ(shownAtBox[0], QString());
    for (int box = 1; box < kRecords; ++box)
        EXPECT_EQ(shownAtBox[static_cast<std::size_t>(box)], text(box - 1)) << "box " << box;
}

// Nobody sees more than one text a frame: after a quiet frame a read is shown at once, and the
// reads that follow within the frame wait for it to end, when only the newest of them is shown.
TEST_F(TarnwickDlgTest, ReadsWithinAFrameWaitForItsEndAndOnlyTheNewestIsShown) {
    CTarnwickDlg dlg;
    RunModal(dlg, [&](QWidget* window) {
        // The bytes are handed to the window directly, without a socket, so that a hundred reads
        // fit into one turn of the event loop.
        const auto show = [&](const std::vector<unsigned char>& bytes) {
            dlg.ShowReceived(bytes.data(), static_cast<int>(bytes.size()));
        };
        // The second round shows that a quiet time after a burst brings back the immediate
        // display, and that nothing of the first burst holds it up.
        for (int burst = 0; burst < 2; ++burst) {
            RunEventsFor(3 * kFrameMs);
            show(RecordBytes(u"first", u"0"));
            EXPECT_EQ(Received(window), u"first:0"_qs);
            for (int i = 1; i <= 100; ++i)
                show(RecordBytes(u"next", QString::number(i).toStdU16String()));
            // Still the same turn of the event loop: the frame has not ended.
            EXPECT_EQ(Received(window), u"first:0"_qs);
            // Turning the event loop lets the frame end. The newest text, "next:100", takes the
            // place of "first:0", and the 99 reads between them are not waited for.
            EXPECT_TRUE(RunEventsUntil([&] { return Received(window) == u"next:100"_qs; }));
        }
        Click(window, IDCANCEL);
    });
}

// Each announcement of records says how many came since the one before: three, then one, not
// four. Offscreen no assistive technology is active, so the window's count is tested here alone.
TEST(UnannouncedRecordsTest, EachTakeCountsFromTheLastOne) {
    UnannouncedRecords records;
    EXPECT_EQ(records.Take(), 0u);
    for (int i = 0; i < 3; ++i) records.Count();
    EXPECT_EQ(records.Take(), 3u);
    // Taking sets the count back, so a second take with no record in between gives 0.
    EXPECT_EQ(records.Take(), 0u);
    records.Count();
    EXPECT_EQ(records.Take(), 1u);
}

TEST_F(TarnwickDlgTest, ARecordDuringThePortMessageRewritesThePortFieldBeforeItIsSelected) {
    const std::uint16_t port = ReservedLoopbackPort();
    CTarnwickDlg dlg;
    const int result = RunModal(dlg, [&](QWidget* window) {
        TypePort(window, QString::number(port));
        Click(window, IDC_START_SERVER);
        auto client = Connect(port);
        TypePort(window, u"abc"_qs);
        // Runs for each box, so it looks for the port message before it acts. The event loop is
        // turned while that box is still open, which lets the record arrive and rewrite the port
        // field underneath it.
        user.whileOpen = [&](const MessageBoxRequest& box) {
            if (box.text.toStdU16String() != u"请输入一个正整数。") return;
            ASSERT_TRUE(client->Send(RecordBytes(u"in", u"box")));
            EXPECT_TRUE(RunEventsUntil([&] { return Received(window) == u"in:box"_qs; }));
        };
        PressKey(Qt::Key_Return);
        // The function refers to `client` and `window`, which end with this body, so it is taken
        // out before they do.
        user.whileOpen = nullptr;
        EXPECT_FALSE(dlg.IsEnding());
        EXPECT_EQ(Port(window)->text(), QString::number(port));
        // The selection covers the rewritten number and not "abc". Selecting before the rewrite
        // would not do, since setting a line edit's text drops the selection.
        EXPECT_EQ(Port(window)->selectedText(), QString::number(port));
        EXPECT_EQ(QApplication::focusWidget(), Port(window));
        Click(window, IDCANCEL);
    });
    EXPECT_EQ(result, IDCANCEL);
}

TEST_F(TarnwickDlgTest, EnterClosesWithAReadablePortAndOnAStartButtonStarts) {
    struct Case {
        QString port;
        int result;  // kDriverEndedDialog: the window stayed open
        std::size_t messages;
    };
    const Case cases[] = {
        {u"6802"_qs, IDOK, 0},
        {u"70000"_qs, IDOK, 0},  // only Start checks the range
        {u"x"_qs, kDriverEndedDialog, 1},
    };
    for (const Case& c : cases) {
        user.shown.clear();
        CTarnwickDlg dlg;
        const int result = RunModal(dlg, [&](QWidget* window) {
            TypePort(window, c.port);
            PressKey(Qt::Key_Return);
            // If Enter did not close the window, the test ends it with a result of its own, so the
            // value returned tells which of the two happened. For "x" that is kDriverEndedDialog
            // along with one message.
            if (!dlg.IsEnding()) dlg.EndDialog(kDriverEndedDialog);
        });
        EXPECT_EQ(result, c.result) << c.port.toStdString();
        EXPECT_EQ(user.shown.size(), c.messages) << c.port.toStdString();
        EXPECT_FALSE(IsListening(dlg));
    }

    const std::uint16_t port = ReservedLoopbackPort();
    CTarnwickDlg dlg;
    RunModal(dlg, [&](QWidget* window) {
        TypePort(window, QString::number(port));
        // Enter acts on the focused button here: it presses Start and does not close the window as
        // it does from the port field.
        Item(window, IDC_START_SERVER)->setFocus();
        PressKey(Qt::Key_Return);
        EXPECT_TRUE(ShowsListening(window));
        EXPECT_FALSE(dlg.IsEnding());
        Click(window, IDCANCEL);
    });
}

TEST_F(TarnwickDlgTest, EscapeCancelAndTheCloseBoxCloseWithoutReadingTheFields) {
    const std::function<void(QWidget*)> ways[] = {
        [](QWidget*) { PressKey(Qt::Key_Escape); },
        [](QWidget* window) { Click(window, IDCANCEL); },
        [](QWidget* window) { window->close(); },
        [](QWidget*) { PressKey(Qt::Key_F4, Qt::AltModifier); },
    };
    // Four ways of closing, with the server stopped and with it listening, make eight windows.
    for (const bool listening : {false, true}) {
        for (const auto& way : ways) {
            const std::uint16_t port = ReservedLoopbackPort();
            CTarnwickDlg dlg;
            const int result = RunModal(dlg, [&](QWidget* window) {
                if (listening) {
                    TypePort(window, QString::number(port));
                    Click(window, IDC_START_SERVER);
                    ASSERT_TRUE(ShowsListening(window));
                }
                // This text would bring up the port message if closing read the field, so an empty
                // message list proves that it was not read.
                TypePort(window, u"not a port"_qs);
                way(window);
            });
            EXPECT_EQ(result, IDCANCEL);
            EXPECT_TRUE(user.shown.empty());
            // The member keeps the last value taken from the field: the port that Start read, or
            // the initial 6802 when Start was not used.
            EXPECT_EQ(dlg.m_nPort, listening ? port : 6802u);
        }
    }
}

// The window's own painting, without its controls.
QImage PaintedFrame(QWidget* window) {
    QImage image(window->size(), QImage::Format_ARGB32);
    // A pixel the window does not paint stays transparent and so cannot pass for the background
    // colour.
    image.fill(Qt::transparent);
    // The flags leave out DrawChildren, so the controls are not painted over the background.
    window->render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    return image;
}

// The window system draws a minimised window's icon itself; the window paints only its
// background, minimised or not.
TEST_F(TarnwickDlgTest, TheSystemCommandsMinimiseRestoreAndCloseTheWindow) {
    CTarnwickDlg dlg;
    const int result = RunModal(dlg, [&](QWidget* window) {
        const QPoint middle(window->width() / 2, window->height() / 2);
        const QColor background = window->palette().color(QPalette::Window);
        EXPECT_EQ(PaintedFrame(window).pixelColor(middle), background);

        dlg.OnSysCommand(SC_MINIMIZE);
        ASSERT_TRUE(window->isMinimized());
        EXPECT_EQ(PaintedFrame(window).pixelColor(middle), background);
        EXPECT_FALSE(window->windowIcon().isNull());

        dlg.OnSysCommand(SC_RESTORE);
        EXPECT_FALSE(window->isMinimized());
        dlg.OnSysCommand(SC_CLOSE);
    });
    EXPECT_EQ(result, IDCANCEL);
}

// The About box, found while it is open.
QWidget* AboutWindow() {
    // Another modal window, told apart by its title, gives null like no window at all, so the
    // result serves both as the box and as the test whether it is open.
    QWidget* modal = ActiveModalWindow();
    return modal && modal->windowTitle() == u"关于 Tarnwick"_qs ? modal : nullptr;
}

// A decoration that draws a maximise button on every window (the toolkit's own on Wayland), or a
// window manager's key, can still ask for another size: the window and the About box keep theirs.
TEST_F(TarnwickDlgTest, TheWindowAndTheAboutBoxGoBackToTheirSizeWhenMaximised) {
    const Qt::WindowState states[] = {Qt::WindowMaximized, Qt::WindowFullScreen};
    const auto keepsItsSize = [&states](QWidget* window) {
        const QSize size = window->size();
        for (const Qt::WindowState state : states) {
            window->setWindowState(state);
            // The window may take the new state for a moment, so the wait is for it to drop that
            // state again.
            EXPECT_TRUE(RunEventsUntil([&] {
                return !(window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen));
            })) << state;
            // A late change of size or state would come in this time and be caught by the checks
            // that follow.
            RunEventsFor(50);
            EXPECT_EQ(window->windowState(), Qt::WindowNoState) << state;
            EXPECT_EQ(window->size(), size) << state;
        }
    };
    CTarnwickDlg dlg;
    const int result = RunModal(dlg, [&](QWidget* window) {
        keepsItsSize(window);
        // Has to be arranged before the command below, which does not return until the box has
        // closed. The Escape at the end is what lets it return.
        RunWhen([] { return AboutWindow() && AboutWindow()->isActiveWindow(); },
                [&] {
                    keepsItsSize(AboutWindow());
                    PressKey(Qt::Key_Escape);
                });
        dlg.OnSysCommand(IDM_ABOUT);
        EXPECT_EQ(AboutWindow(), nullptr);
        dlg.OnSysCommand(SC_CLOSE);
    });
    EXPECT_EQ(result, IDCANCEL);
}

TEST_F(TarnwickDlgTest, TheAboutBoxOpensOverTheWindowAndEveryWayOfClosingLeavesItAsItWas) {
    const std::function<void(QWidget*)> ways[] = {
        [](QWidget*) { PressKey(Qt::Key_Return); },
        [](QWidget*) { PressKey(Qt::Key_Space); },
        [](QWidget*) { PressKey(Qt::Key_Escape); },
        [](QWidget*) { PressKey(Qt::Key_F4, Qt::AltModifier); },
        [](QWidget* about) { about->close(); },
        [](QWidget* about) { QTest::mouseClick(about->findChild<QPushButton*>(), Qt::LeftButton); },
    };
    const std::uint16_t port = ReservedLoopbackPort();
    CTarnwickDlg dlg;
    RunModal(dlg, [&](QWidget* window) {
        TypePort(window, QString::number(port));
        Click(window, IDC_START_SERVER);
        auto client = Connect(port);
        ASSERT_TRUE(client->Send(RecordBytes(u"before", u"about")));
        ASSERT_TRUE(RunEventsUntil([&] { return Received(window) == u"before:about"_qs; }));
        // 555 is neither the listening port nor the initial one, so a box that rewrote or reset
        // the field would show in the checks at the end.
        TypePort(window, u"555"_qs);
        const QStringList address = AddressFields(window);
        // Counts the boxes that really opened. Without it a command that opened nothing would
        // pass, since no box is left open then either.
        int opened = 0;
        for (const auto& way : ways) {
            RunWhen([] { return AboutWindow() && AboutWindow()->isActiveWindow(); },
                    [&] {
                        QWidget* about = AboutWindow();
                        ++opened;
                        EXPECT_EQ(about->parentWidget(), window);
                        // The box is centred over the window. One pixel is allowed, in x or y, for
                        // the half pixel lost when the two sizes differ by an odd number.
                        EXPECT_LE(
                            (about->frameGeometry().center() - window->frameGeometry().center())
                                .manhattanLength(),
                            1);
                        // The OK button has to hold the focus from the start, since Enter and
                        // Space are among the ways of closing and go to the focused widget.
                        auto* ok = qobject_cast<QPushButton*>(QApplication::focusWidget());
                        ASSERT_NE(ok, nullptr);
                        EXPECT_EQ(ok->text(), u"确定"_qs);
                        EXPECT_EQ(ok->window(), about);
                        way(about);
                    });
            dlg.OnSysCommand(IDM_ABOUT);
            EXPECT_EQ(AboutWindow(), nullptr);
        }
        EXPECT_EQ(opened, static_cast<int>(std::size(ways)));
        EXPECT_EQ(Port(window)->text(), u"555"_qs);
        EXPECT_EQ(AddressFields(window), address);
        EXPECT_EQ(Received(window), u"before:about"_qs);
        EXPECT_TRUE(ShowsListening(window));
        Click(window, IDCANCEL);
    });
    EXPECT_EQ(Messages(), std::vector<std::u16string>{u"Client Request Connection"});
}

// Where the window manager keeps Alt+Space for its own menu, the keyboard's context-menu keys
// on a push button still reach the window's system menu and its About box.
TEST_F(TarnwickDlgTest, ShiftF10AndTheMenuKeyOnAButtonOpenTheSystemMenuWithItsAboutBox) {
    struct Case {
        int focus;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    const Case cases[] = {
        {IDCANCEL, Qt::Key_F10, Qt::ShiftModifier},
        {IDCANCEL, Qt::Key_Menu, Qt::NoModifier},
        {IDC_START_SERVER, Qt::Key_F10, Qt::ShiftModifier},
        {IDC_START_SERVER, Qt::Key_Menu, Qt::NoModifier},
    };
    for (const Case& c : cases) {
        CTarnwickDlg dlg;
        RunModal(dlg, [&](QWidget* window) {
            Item(window, c.focus)->setFocus();
            QStringList items;
            int opened = 0;
            // Both steps are arranged before the key is sent, as the menu and then the box open
            // during that call. This one notes the entries while the menu exists and chooses the
            // About entry by its mnemonic A.
            RunWhen([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); },
                    [&] {
                        QWidget* popup = QApplication::activePopupWidget();
                        for (const QAction* action : popup->actions()) items << action->text();
                        QTest::keyClick(popup, Qt::Key_A);
                    });
            RunWhen([] { return AboutWindow() && AboutWindow()->isVisible(); },
                    [&] {
                        ++opened;
                        QTest::keyClick(AboutWindow(), Qt::Key_Escape);
                    });
            // Sent to the native window and not to the button, so that the key goes the toolkit's
            // whole way to the focused control, as a key from the user does.
            QTest::keyClick(window->windowHandle(), c.key, c.modifiers);
            EXPECT_TRUE(items.contains(u"关于 Tarnwick(&A)..."_qs)) << c.focus;
            EXPECT_EQ(opened, 1) << c.focus;
            EXPECT_EQ(AboutWindow(), nullptr) << c.focus;
            Click(window, IDCANCEL);
        });
    }
}

TEST_F(TarnwickDlgTest, TheAboutBoxShowsTheIconNameAndVersionAndRecordsStillArriveBehindIt) {
    const std::uint16_t port = ReservedLoopbackPort();
    CTarnwickDlg dlg;
    RunModal(dlg, [&](QWidget* window) {
        TypePort(window, QString::number(port));
        Click(window, IDC_START_SERVER);
        auto client = Connect(port);
        RunWhen(
            [] { return AboutWindow() && AboutWindow()->isVisible(); },
            [&] {
                QWidget* about = AboutWindow();
                // The toolkit's test platform does not hand the activation on from a closed menu;
                // when this test runs alone it does not even take a request for it.
                about->activateWindow();
                QApplication::setActiveWindow(about);
                EXPECT_TRUE(RunEventsUntil([&] { return about->isActiveWindow(); }));
                QStringList texts;
                bool icon = false;
                // The box holds a label with a picture and two with text. The texts are counted
                // before they are indexed, so a missing one stops the checks there.
                for (const QLabel* label : about->findChildren<QLabel*>()) {
                    if (!label->pixmap().isNull()) icon = true;
                    if (!label->text().isEmpty()) texts << label->text();
                }
                EXPECT_TRUE(icon);
                ASSERT_EQ(texts.size(), 2);
                EXPECT_EQ(texts[0], QString::fromUtf16(u"Tarnwick\uFF0C1.0 版"));
                EXPECT_TRUE(texts[1].startsWith(u"Copyright"_qs));

                // The main window takes no input meanwhile, but the server goes on.
                // A click that comes from the window system, as the user's would.
                QWidget* stop = Item(window, IDC_STOP_SERVER);
                // Click would hand the event straight to the button and get past the modal box.
                // Sent to the window at the button's position, it has to pass the toolkit's check
                // for a modal window, which holds it back.
                QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                                  stop->mapTo(window, stop->rect().center()));
                RunEventsFor(50);
                EXPECT_TRUE(ShowsListening(window));
                ASSERT_TRUE(client->Send(RecordBytes(u"while", u"open")));
                EXPECT_TRUE(RunEventsUntil([&] { return Received(window) == u"while:open"_qs; }));
                // The record was shown without closing or replacing the box, which is still the
                // same widget.
                EXPECT_EQ(AboutWindow(), about);
                QTest::keyClick(about, Qt::Key_Escape);
            });
        // Through the system menu, as the user opens it.
        RunWhen([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); },
                [] { QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_A); });
        QTest::keyClick(window, Qt::Key_Space, Qt::AltModifier);
        EXPECT_EQ(AboutWindow(), nullptr);
        Click(window, IDCANCEL);
    });
}

TEST_F(TarnwickDlgTest, StartAndStopLeaveAButtonThatIsGoneAndSwitchTheOther) {
    CTarnwickDlg dlg;
    const std::uint16_t port = ReservedLoopbackPort();
    RunModal(dlg, [&](QWidget* window) {
        // The missing button must not stop the work: Start still opens the socket and disables
        // itself, and stopping enables it again.
        delete Item(window, IDC_STOP_SERVER);
        TypePort(window, QString::number(port));
        Click(window, IDC_START_SERVER);
        EXPECT_TRUE(IsListening(dlg));
        EXPECT_FALSE(Item(window, IDC_START_SERVER)->isEnabled());
        // Called directly, because the button that would call it no longer exists.
        dlg.OnStopServer();
        EXPECT_FALSE(IsListening(dlg));
        EXPECT_TRUE(Item(window, IDC_START_SERVER)->isEnabled());
        Click(window, IDCANCEL);
    });
    EXPECT_TRUE(user.shown.empty());
}

}  // namespace
