// Start-up of the socket layer: it fails only when the notifications' epoll sets cannot be made,
// and the next start tries again.

#include <sys/socket.h>

#include <cerrno>

#include <gtest/gtest.h>

#include "net/ServerSocket.h"
#include "platform/sockets/Socket.h"
#include "support/EpollFault.h"
#include "support/LoopbackClient.h"
#include "support/ProcessProbes.h"

extern "C" int epoll_create1(int flags) noexcept {
    return EpollCreateOrFail(flags);
}

namespace {

class SilentView final : public ReceivedView {
public:
    void AnnounceConnectionRequest() override {}
    void ShowReceived(const unsigned char*, int) override {}
};

TEST(SocketStartup, FailsWithoutItsEpollSetsAndTriesAgainAtTheNextStart) {
    FailEpollSets(true);
    errno = 0;
    EXPECT_FALSE(StartSockets());
    EXPECT_EQ(errno, EMFILE);

    // The start sequence ends at its first step: the slot is not pointed at the window and no
    // socket is made.
    SilentView view;
    CServerSocket server;
    const int descriptors = OpenDescriptorCount();
    EXPECT_EQ(server.StartServer(&view, 0, "127.0.0.1"), StartOutcome::SocketsFailed);
    EXPECT_EQ(errno, EMFILE);
    EXPECT_EQ(server.m_clientSocket.m_pDlg, nullptr);
    EXPECT_EQ(server.Descriptor(), -1);
    EXPECT_EQ(OpenDescriptorCount(), descriptors);

    FailEpollSets(false);
    EXPECT_TRUE(StartSockets());
    EXPECT_EQ(OpenDescriptorCount(), descriptors + 2);
    // Once made, the sets stay: a later start has nothing left to fail on.
    FailEpollSets(true);
    EXPECT_TRUE(StartSockets());
    FailEpollSets(false);

    ASSERT_EQ(server.StartServer(&view, 0, "127.0.0.1"), StartOutcome::Listening);
    EXPECT_EQ(server.m_clientSocket.m_pDlg, &view);
    LoopbackClient client(LocalPortOf(server.Descriptor()));
    EXPECT_TRUE(client.Connected());
}

}  // namespace
