#pragma once
// The socket class that application sockets derive from.

#include "platform/sockets/AsyncSocket.h"
#include "platform/sockets/SocketInit.h"

class CSocket : public CAsyncSocket {
public:
    // CAsyncSocket::Create asking for all six network events.
    BOOL Create(UINT nSocketPort = 0, int nSocketType = SOCK_STREAM, const CString& address = {});
};
