// Start when the socket library cannot be started. A process starts the library once and keeps
// it, so this case has a process of its own.

#include <gtest/gtest.h>

#include <QTest>

#include "platform/base/ResourceModule.h"
#include "platform/sockets/WinSock.h"
#include "support/FakeHost.h"
#include "support/ModalDriver.h"
#include "support/ScriptedUser.h"
#include "ui/Resource.h"
#include "ui/Resources.h"
#include "ui/TarnwickDlg.h"

namespace {

TEST(TarnwickDlgSocketsFailed, StartShowsTheMessageAndCreatesNothing) {
    SetResourceModule(&TarnwickResources());
    FakeHost host;
    host.startupError = WSASYSNOTREADY;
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
        EXPECT_EQ(dlg.m_serverSocket.m_hSocket, INVALID_SOCKET);
        EXPECT_EQ(dlg.m_serverSocket.m_clientSocket.m_pDlg, nullptr);
        QTest::mouseClick(dlg.Control<QWidget>(IDCANCEL), Qt::LeftButton);
    });
    SetResourceModule(nullptr);
}

}  // namespace
