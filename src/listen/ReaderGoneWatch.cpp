#include "listen/ReaderGoneWatch.h"

#include <sys/epoll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace {

bool HasReader(int fd) {
    struct stat status {};
    return ::fstat(fd, &status) == 0 && (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode));
}

}  // namespace

ReaderGoneWatch::ReaderGoneWatch(EventLoop& loop, int fd, std::function<void()> gone)
    : m_gone(std::move(gone)) {
    if (!HasReader(fd)) return;
    m_set = ::epoll_create1(EPOLL_CLOEXEC);
    if (m_set < 0) return;
    // No event asked for: EPOLLERR and EPOLLHUP are reported all the same.
    epoll_event event{};
    if (::epoll_ctl(m_set, EPOLL_CTL_ADD, fd, &event) != 0) return;
    m_watch = loop.WatchReadable(m_set, [this] {
        // Level-triggered: one call is all the program needs, and it ends from there.
        m_watch->Stop();
        m_gone();
    });
}

ReaderGoneWatch::~ReaderGoneWatch() {
    m_watch.reset();
    if (m_set >= 0) ::close(m_set);
}
