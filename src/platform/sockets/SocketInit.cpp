#include "platform/sockets/SocketInit.h"

#include <atomic>
#include <cstdint>

#include "platform/sockets/Host.h"
#include "platform/sockets/SocketDispatch.h"
#include "platform/sockets/WinSock.h"

namespace {

constexpr std::uint16_t kSocketsVersion = 0x0101;

// Set once the library has started; it is never cleaned up before the process ends.
std::atomic<bool> g_socketsStarted{false};

}  // namespace

BOOL AfxSocketInit(void*) {
    if (!g_socketsStarted.load()) {
        const int error = CurrentHost().StartSockets(kSocketsVersion);
        if (error != 0) {
            WSASetLastError(error);
            return FALSE;
        }
        g_socketsStarted.store(true);
    }
    SocketDispatch::ForThisThread();
    return TRUE;
}
