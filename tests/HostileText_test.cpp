// Records whose texts are hostile to a text box, through the real main window (offscreen):
// control characters, bidirectional overrides, lone and reversed surrogates, noncharacters, a
// pile of combining marks, and the longest text there is. Each is kept and shown code unit for
// code unit as the reference reading of the read makes it, it can be painted, and the window
// stays usable afterwards.

#include <sys/socket.h>

#include <QPixmap>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/LoopbackClient.h"
#include "support/MainWindowSession.h"
#include "support/ReadTap.h"
#include "support/ReferenceDisplayText.h"
#include "ui/Resource.h"
#include "ui/TarnwickDlg.h"

extern "C" ssize_t recv(int fd, void* buffer, size_t length, int flags) {
    return TappedRecv(fd, buffer, length, flags);
}

namespace {

using Bytes = std::vector<unsigned char>;

// The first text fills its field (no NUL), so it runs on through the second.
Bytes Unbounded(std::u16string_view units) {
    return Utf16LeBytes(units);
}

// 100000 bytes without a NUL code unit: hostile units over and over.
Bytes Longest() {
    const std::u16string cycle =
        u"\u202E\xD800\r\n\t\x1B[31m\xDC00\xFEFF\xFFFF\u0301\u2028A\xDBFF\xDFFF";
    Bytes bytes;
    while (bytes.size() < 100000) bytes = Concatenated(std::move(bytes), Utf16LeBytes(cycle));
    bytes.resize(100000);
    return bytes;
}

struct HostileCase {
    const char* name;
    Bytes record;
    std::u16string shown;  // empty: as the reference reads it
};

std::vector<HostileCase> Cases() {
    std::vector<HostileCase> cases;
    cases.push_back({"control characters",
                     RecordBytes(u"\x01\x07\x08\t\x0B\x0C\x1B\x7F", u"line\r\nnext\rlast\n"),
                     u"\x01\x07\x08\t\x0B\x0C\x1B\x7F:line\r\nnext\rlast\n"});
    cases.push_back({"C1 controls and separators", RecordBytes(u"\x85\x9B", u"\u2028\u2029\x85"),
                     u"\x85\x9B:\u2028\u2029\x85"});
    cases.push_back({"right-to-left override",
                     RecordBytes(u"\u202Eevil\u202C", u"\u202Dtxt.exe\u2066\u200F\u2069"),
                     u"\u202Eevil\u202C:\u202Dtxt.exe\u2066\u200F\u2069"});
    cases.push_back({"lone high surrogate before the colon", RecordBytes(u"a\xD800", u"\xDFFF"),
                     u"a\xD800:\xDFFF"});
    cases.push_back({"reversed pair and lone low surrogate",
                     RecordBytes(u"\xDC00\xD800", u"\xDC00"), u"\xDC00\xD800:\xDC00"});
    cases.push_back({"byte order mark and noncharacters", RecordBytes(u"\xFEFF", u"\xFFFE\xFFFF"),
                     u"\xFEFF:\xFFFE\xFFFF"});
    cases.push_back({"combining marks", RecordBytes(u"e", std::u16string(3000, u'\u0301')), {}});
    cases.push_back({"first text running on through hostile units",
                     Unbounded(u"\u202E\xD800\r\n0123456789012345\xDBFF\u202E\xD800"),
                     u"\u202E\xD800\r\n0123456789012345\xDBFF\u202E\xD800:\xDBFF\u202E\xD800"});
    cases.push_back({"the longest text", Longest(), {}});
    return cases;
}

class HostileTextTest : public ::testing::Test {
protected:
    CTarnwickDlg& Dlg() { return session.dlg(); }

    MainWindowSession session;
    ReadTap tap;
};

TEST_F(HostileTextTest, HostileTextsAreKeptAndShownUnitForUnitAndTheWindowStaysUsable) {
    session.Run([&] {
        const std::uint16_t port = session.StartOnFreePort();
        ASSERT_NE(port, 0);
        // Room for the longest record to wait whole, so that one read takes it.
        const int receiveBuffer = 1 << 20;
        ::setsockopt(static_cast<int>(Dlg().m_serverSocket.Descriptor()), SOL_SOCKET, SO_RCVBUF,
                     &receiveBuffer, sizeof receiveBuffer);

        for (const HostileCase& c : Cases()) {
            SCOPED_TRACE(c.name);
            // Sent while its request is announced, so that the whole record waits for one read.
            std::unique_ptr<LoopbackClient> client;
            session.user.whileOpen = [&](const MessageBoxRequest&) {
                ASSERT_TRUE(client->Send(c.record));
            };
            const std::size_t reads = tap.readsWithBytes;
            client = std::make_unique<LoopbackClient>(port);
            ASSERT_TRUE(RunEventsUntil([&] { return tap.readsWithBytes > reads; }, 20000));
            session.user.whileOpen = nullptr;
            ASSERT_EQ(tap.lastWithBytes.bytes, c.record) << "one read takes the whole record";

            const std::u16string expected = ReferenceDisplayText(c.record);
            if (!c.shown.empty()) {
                EXPECT_EQ(expected, c.shown) << "the reference itself";
            }
            EXPECT_EQ(Dlg().m_strReceived->toStdU16String(), expected);
            EXPECT_TRUE(session.BoxComesToShow(expected));
            // Painted as it is: the whole window renders with the text in its box.
            EXPECT_FALSE(session.Window()->grab().isNull());
        }
        const std::u16string longest = ReferenceDisplayText(Longest());
        EXPECT_EQ(longest.size(), 50000u + 1u + 49980u);

        // Still usable: Stop and Start, the About box, and the next record.
        session.Click(IDC_STOP_SERVER);
        EXPECT_FALSE(session.IsListening());
        session.SetPortText(QString::number(port).toStdU16String());
        session.Click(IDC_START_SERVER);
        EXPECT_TRUE(session.IsListening());
        session.WithAboutOpen([](QWidget* about) { EXPECT_TRUE(about->isVisible()); });
        EXPECT_EQ(Dlg().m_strReceived->toStdU16String(), longest);

        LoopbackClient plain(port);
        ASSERT_TRUE(
            RunEventsUntil([&] { return session.user.shown.size() == Cases().size() + 1; }));
        ASSERT_TRUE(plain.Send(RecordBytes(u"plain", u"text")));
        ASSERT_TRUE(
            RunEventsUntil([&] { return Dlg().m_strReceived->toStdU16String() == u"plain:text"; }));
        EXPECT_TRUE(session.BoxComesToShow(u"plain:text"));
    });
    for (const MessageBoxRequest& box : session.user.shown)
        EXPECT_EQ(box.text.toStdU16String(), u"Client Request Connection");
}

}  // namespace
