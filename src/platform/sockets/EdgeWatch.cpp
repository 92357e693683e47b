/*
 * Keeps an epoll set together with a record of its members, so that adding a descriptor twice or
 * removing an unknown one makes no system call.
 */
#include "platform/sockets/EdgeWatch.h"

#include <sys/epoll.h>
#include <unistd.h>

// epoll reports errors and full hang-ups unasked, so OnEnd needs no more than EPOLLRDHUP.
EdgeWatch::EdgeWatch(Wake wake)
    : m_events(EPOLLRDHUP | EPOLLET | (wake == Wake::OnChange ? std::uint32_t{EPOLLIN} : 0u)) {}

bool EdgeWatch::Open() {
    if (m_fd < 0) m_fd = ::epoll_create1(EPOLL_CLOEXEC);
    return m_fd >= 0;
}

EdgeWatch::~EdgeWatch() {
    if (m_fd >= 0) ::close(m_fd);
}

bool EdgeWatch::Add(int fd) {
    if (m_members.count(fd)) return true;
    if (m_fd < 0 || fd < 0) return false;
    epoll_event watch{};
    watch.events = m_events;
    watch.data.fd = fd;
    if (::epoll_ctl(m_fd, EPOLL_CTL_ADD, fd, &watch) != 0) return false;
    m_members.insert(fd);
    return true;
}

void EdgeWatch::Remove(int fd) {
    if (m_members.erase(fd) == 0) return;
    ::epoll_ctl(m_fd, EPOLL_CTL_DEL, fd, nullptr);
}

void EdgeWatch::TakeChanges(const std::function<void(int)>& changed) {
    constexpr int kBatch = 16;
    epoll_event changes[kBatch];
    int count;
    // A full batch may leave more waiting: 20 changes take two rounds, 16 then 4. A failed wait
    // returns -1, which also ends the loop.
    do {
        count = ::epoll_wait(m_fd, changes, kBatch, 0);
        for (int i = 0; i < count; ++i) changed(changes[i].data.fd);
    } while (count == kBatch);
}
