#include "platform/sockets/Socket.h"

BOOL CSocket::Create(UINT nSocketPort, int nSocketType, const CString& address) {
    return CAsyncSocket::Create(nSocketPort, nSocketType, FD_ALL_EVENTS, address);
}
