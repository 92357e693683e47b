#pragma once
// A non-blocking TCP socket over IPv4 or IPv6 whose network events arrive as calls of its virtual
// handlers, on the thread that created it, from whatever event loop that thread runs (a message
// box's included). Each event stays off after it has been delivered until the call that re-enables
// it: a connection request until Accept, bytes until Receive on that descriptor, urgent data until
// an urgent read; "can send" comes once after a connection is accepted and the close once. A
// connection whose peer has ended it is closed by the layer once nothing more will be read from
// it (NotificationRules.h).
//
// Failures return false (Receive: -1) and leave their errno value in errno.

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/types.h>

#include <cstdint>
#include <string>

#include "platform/sockets/NotificationTarget.h"

class Socket : private NotificationTarget {
public:
    Socket() = default;
    // Closes the socket this object holds. Descriptors that left the object earlier stay open
    // but notify it no more.
    virtual ~Socket();
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    // The descriptor held now, or -1.
    int Descriptor() const { return m_fd; }

    // Makes a stream socket, asks for `events` and binds it to `address` (dotted IPv4 text or
    // IPv6 text, whose socket takes IPv6 alone; empty is every IPv4 interface) and the low 16
    // bits of `port` (0: any free port), past connections in TIME_WAIT but never sharing the
    // port with a live socket. Expects an object that holds no socket; an address it cannot read
    // fails with EINVAL and makes no socket, and when the bind fails, the new socket is closed
    // again.
    bool Create(std::uint32_t port, const std::string& address, long events = kAllEvents);
    // Asks for `events` to be delivered to this object (0: none); every one of them but the close
    // may come again.
    bool SelectEvents(long events);
    // Accepts connection requests from now on, with a queue of `backlog`.
    bool Listen(int backlog);
    // Takes a waiting connection into `connected`, which should hold no socket; the connection
    // is non-blocking, inherits this socket's events and notifies `connected` from then on. Never
    // waits: with no connection waiting it fails with EAGAIN. On failure `connected` is left as
    // it was. Either way the next connection request is announced again: at once, or, when the
    // failure was for want of descriptors or memory (which leaves the request waiting), after a
    // back-off of a second. `peer`, when given, receives the client's address.
    virtual bool Accept(Socket& connected, sockaddr_storage* peer = nullptr);
    // Reads at most `length` bytes: their number, 0 at the end of the stream, or -1. Re-enables
    // the data notification (with MSG_OOB in `flags`, the urgent one).
    ssize_t Receive(void* buffer, std::size_t length, int flags = 0);
    // Ends receiving (SHUT_RD), sending (SHUT_WR) or both (SHUT_RDWR); the socket stays open.
    // Once receiving has ended no data, urgent or close notification comes, and Receive fails
    // with ESHUTDOWN.
    bool ShutDown(int how);
    // With a socket held: stops its notifications, drops those not yet delivered and closes it.
    // Without one: nothing.
    void Close();

    // Stops holding the socket without closing it: it stays registered with this object, which
    // hears of its end only while holding it again.
    void Disown() { m_fd = -1; }
    // Holds `fd` again: a connection this object let go with Disown and that is still open.
    void Hold(int fd) { m_fd = fd; }

    // Handlers; each does nothing unless overridden. `error` is an errno value, 0 when there is
    // none.
    virtual void OnReceive(int nErrorCode);
    virtual void OnSend(int nErrorCode);
    virtual void OnOutOfBandData(int nErrorCode);
    virtual void OnAccept(int nErrorCode);
    virtual void OnClose(int nErrorCode);

private:
    int HeldDescriptor() const final { return m_fd; }
    void Notify(long event, int error) final;
    // A connection its peer has ended is closed: through Close when this object holds it, else
    // quietly, as no object will read from it again.
    void Release(int fd) final;

    int m_fd = -1;
};

// Gets the calling thread's socket notifications ready. POSIX sockets need no start-up; what can
// fail is the notifications' own: the epoll sets that watch connections with nothing to read and
// connections that left their object, which a process or system out of descriptors or memory
// cannot make. Then false, with errno; the next call tries again. Until they are made, sockets
// still work, but such connections cost a busy watch or stay open.
bool StartSockets();
