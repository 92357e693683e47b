#pragma once
// A non-blocking IPv4 socket whose network events arrive as calls of its virtual notification
// operations, on the thread that created it, from whatever event loop that thread runs. Each
// event stays off after it has been delivered until its re-enabling call: FD_ACCEPT until
// Accept, FD_READ until Receive on that handle, FD_OOB until an out-of-band read; FD_WRITE
// comes once after a connection is accepted and FD_CLOSE once. A connection whose peer has ended
// it is closed by the layer once nothing more will be read from it (NotificationRules.h).

#include <sys/socket.h>

#include "platform/base/CString.h"
#include "platform/base/WinTypes.h"
#include "platform/sockets/NotificationTarget.h"
#include "platform/sockets/WinSock.h"

class CAsyncSocket : private NotificationTarget {
public:
    CAsyncSocket() = default;
    // Closes the socket this object holds. Handles that left the object earlier stay open but
    // notify it no more.
    virtual ~CAsyncSocket();
    CAsyncSocket(const CAsyncSocket&) = delete;
    CAsyncSocket& operator=(const CAsyncSocket&) = delete;

    // The handle of the socket held now, or INVALID_SOCKET.
    SOCKET m_hSocket = INVALID_SOCKET;

    // Makes a socket of `nSocketType` in AF_INET, asks for the events of `lEvent` (which makes
    // it non-blocking) and binds it to `address` (dotted text as inet_addr reads it; empty or
    // "0.0.0.0" is every interface) and the low 16 bits of `nSocketPort` (0: any free port).
    // Expects an object that holds no socket. Returns FALSE with the last error set; when the
    // bind failed, the new socket has been closed again.
    BOOL Create(UINT nSocketPort = 0, int nSocketType = SOCK_STREAM, long lEvent = FD_ALL_EVENTS,
                const CString& address = {});
    // Asks for the events of `lEvent` to be delivered to this object (0: none). Returns FALSE
    // with the last error set when no socket is held.
    BOOL AsyncSelect(long lEvent = FD_ALL_EVENTS);
    // Takes a waiting connection into `connected`, which should hold no socket; the connection
    // is non-blocking, inherits this socket's events and notifies `connected` from then on.
    // Never waits: with no connection waiting it fails with WSAEWOULDBLOCK. On failure
    // `connected` is left as it was. Either way the next connection request is announced again:
    // at once, or, when the failure was for want of descriptors or memory (WSAEMFILE,
    // WSAENOBUFS) and so left the request waiting, after a back-off of a second.
    virtual BOOL Accept(CAsyncSocket& connected, sockaddr* address = nullptr,
                        socklen_t* length = nullptr);
    // Reads at most `length` bytes: their number, 0 at the end of the stream, or SOCKET_ERROR
    // with the last error set (WSAENOTSOCK when no socket is held). Re-enables FD_READ.
    virtual int Receive(void* buffer, int length, int flags = 0);
    // With a socket held: stops its notifications, drops those not yet delivered, closes it and
    // sets m_hSocket to INVALID_SOCKET. Without one: nothing.
    virtual void Close();

    // Notification operations; each does nothing unless overridden. The argument is the
    // event's error code, 0 when there is none.
    virtual void OnReceive(int nErrorCode);
    virtual void OnSend(int nErrorCode);
    virtual void OnOutOfBandData(int nErrorCode);
    virtual void OnAccept(int nErrorCode);
    virtual void OnClose(int nErrorCode);

private:
    SOCKET HeldHandle() const final;
    void Notify(long event, int error) final;
    // A connection its peer has ended is closed: through Close when this object holds it, else
    // quietly, as no object will read from it again.
    void Release(SOCKET handle) final;
};
