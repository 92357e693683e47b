#pragma once
// The reader of standard output leaving while nothing is written, as `head -n 1` does once it
// has its line: an epoll set that holds the descriptor with no events asked for becomes
// readable only when the descriptor reports an error or a hang-up, which a pipe's write end does
// once its reader has closed it. Nothing wakes the program meanwhile.

#include <functional>
#include <memory>

#include "listen/EventLoop.h"

class ReaderGoneWatch {
public:
    // Calls `gone` once, from `loop`, when the reader of `fd` has left. Watches nothing where
    // `fd` is not a pipe or a socket (a file or a terminal has no reader that leaves).
    ReaderGoneWatch(EventLoop& loop, int fd, std::function<void()> gone);
    ~ReaderGoneWatch();
    ReaderGoneWatch(const ReaderGoneWatch&) = delete;
    ReaderGoneWatch& operator=(const ReaderGoneWatch&) = delete;

private:
    int m_set = -1;
    std::function<void()> m_gone;
    std::unique_ptr<EventLoop::ReadWatch> m_watch;
};
