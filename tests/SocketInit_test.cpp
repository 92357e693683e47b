// Start-up of the socket layer through the host seam. A program of its own, because the library
// is started only once per process.

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "net/ServerSocket.h"
#include "platform/sockets/Socket.h"
#include "platform/sockets/WinSock.h"
#include "support/FakeHost.h"

namespace {

class SilentView final : public CReceivedView {
public:
    void ShowReceived(const unsigned char*, int) override {}
};

TEST(AfxSocketInitTest, StartsTheLibraryOnceAndTriesAgainAfterAFailure) {
    FakeHost host;
    host.startupError = WSAVERNOTSUPPORTED;
    EXPECT_FALSE(AfxSocketInit());
    EXPECT_EQ(WSAGetLastError(), WSAVERNOTSUPPORTED);

    // The start sequence ends at its first step: the slot is not pointed at the window and no
    // socket is made.
    SilentView view;
    CServerSocket server;
    EXPECT_EQ(server.StartServer(&view, 0, u"127.0.0.1"), StartOutcome::SocketsFailed);
    EXPECT_EQ(server.m_clientSocket.m_pDlg, nullptr);
    EXPECT_EQ(server.m_hSocket, INVALID_SOCKET);

    host.startupError = 0;
    EXPECT_TRUE(AfxSocketInit());
    host.startupError = WSASYSNOTREADY;
    EXPECT_TRUE(AfxSocketInit());
    EXPECT_EQ(host.requestedVersions, (std::vector<std::uint16_t>{0x0101, 0x0101, 0x0101}));
    EXPECT_EQ(host.startupsInForce, 1);
    EXPECT_EQ(host.stops, 0);

    EXPECT_EQ(server.StartServer(&view, 0, u"127.0.0.1"), StartOutcome::Listening);
    EXPECT_EQ(server.m_clientSocket.m_pDlg, &view);
}

}  // namespace
