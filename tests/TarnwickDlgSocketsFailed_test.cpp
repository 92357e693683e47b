// Start when the socket layer cannot be started: its epoll sets cannot be made. Once made, they
// stay for the process, so this case has a process of its own.

#include <gtest/gtest.h>

#include <QTest>

#include "platform/base/ResourceModule.h"
#include "support/EpollFault.h"
#include "support/ModalDriver.h"
#include "support/ScriptedUser.h"
#include "ui/Resource.h"
#include "ui/Resources.h"
#include "ui/TarnwickDlg.h"

extern "C" int epoll_create1(int flags) noexcept {
    return EpollCreateOrFail(flags);
}

namespace {

TEST(TarnwickDlgSocketsFailed, StartShowsTheMessageAndCreatesNothing) {
    SetResourceModule(&TarnwickResources());
    FailEpollSets(true);
    ScriptedUser user;
    CTarnwickDlg dlg;
    RunModal(dlg, [&](QWidget* window) {
        QWidget* start = dlg.Control<QWidget>(IDC_START_SERVER);
        QTest::mouseClick(start, Qt::LeftButton);
        ASSERT_EQ(user.shown.size(), 1u);
        EXPECT_EQ(user.shown[0].text.toStdU16String(), u"Failed to Initialize Sockets");
        EXPECT_EQ(user.shown[0].owner, window);
        EXPECT_TRUE(start->isEnabled());
        EXPECT_FALSE(dlg.Control<QWidget>(IDC_STOP_SERVER)->isEnabled());
        EXPECT_EQ(dlg.m_serverSocket.Descriptor(), -1);
        EXPECT_EQ(dlg.m_serverSocket.m_clientSocket.m_pDlg, nullptr);
        QTest::mouseClick(dlg.Control<QWidget>(IDCANCEL), Qt::LeftButton);
    });
    FailEpollSets(false);
    SetResourceModule(nullptr);
}

}  // namespace
