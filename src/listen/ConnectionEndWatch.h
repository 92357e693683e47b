#pragma once
// Notices the end of the connection in the client slot: the client closed its side or reset the
// connection, and every byte it sent before has been read. The slot itself does nothing at that
// moment and keeps the connection, as it does in the window; the terminal program reports it.
//
// The watch is the program's own, beside the socket layer's: an edge-triggered epoll set that
// wakes once when the peer hangs up, so a stream of reads costs it nothing.

#include <functional>
#include <memory>

#include "listen/EventLoop.h"
#include "platform/sockets/WinSock.h"

class CConnectionEndWatch {
public:
    // `ended` runs from the loop, or from AfterRead, once for each connection watched.
    CConnectionEndWatch(CEventLoop& loop, std::function<void()> ended);
    ~CConnectionEndWatch();
    CConnectionEndWatch(const CConnectionEndWatch&) = delete;
    CConnectionEndWatch& operator=(const CConnectionEndWatch&) = delete;

    // Watches `connection` (INVALID_SOCKET: none) in place of the one before.
    void Watch(SOCKET connection);
    // A read from the watched connection has just been handled: when the peer has hung up and
    // that read took the last bytes, the end is reported now, behind the read.
    void AfterRead();

private:
    void HungUp();
    // Reports the end when nothing is left to read.
    void Check();

    std::function<void()> m_ended;
    int m_nEpollFd = -1;
    std::unique_ptr<CEventLoop::CReadWatch> m_pWatch;
    SOCKET m_hWatched = INVALID_SOCKET;
    bool m_bHungUp = false;
};
