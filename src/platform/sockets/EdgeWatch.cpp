#include "platform/sockets/EdgeWatch.h"

#include <sys/epoll.h>
#include <unistd.h>

EdgeWatch::EdgeWatch(Wake wake)
    : m_fd(::epoll_create1(EPOLL_CLOEXEC)),
      m_events(EPOLLRDHUP | EPOLLET | (wake == Wake::OnChange ? std::uint32_t{EPOLLIN} : 0u)) {}

EdgeWatch::~EdgeWatch() {
    if (m_fd >= 0) ::close(m_fd);
}

bool EdgeWatch::Add(SOCKET handle) {
    if (m_members.count(handle)) return true;
    if (m_fd < 0 || !IsDescriptor(handle)) return false;
    epoll_event watch{};
    watch.events = m_events;
    watch.data.fd = static_cast<int>(handle);
    if (::epoll_ctl(m_fd, EPOLL_CTL_ADD, watch.data.fd, &watch) != 0) return false;
    m_members.insert(handle);
    return true;
}

void EdgeWatch::Remove(SOCKET handle) {
    if (m_members.erase(handle) == 0) return;
    ::epoll_ctl(m_fd, EPOLL_CTL_DEL, static_cast<int>(handle), nullptr);
}

void EdgeWatch::TakeChanges(const std::function<void(SOCKET)>& changed) {
    constexpr int kBatch = 16;
    epoll_event changes[kBatch];
    int count;
    do {
        count = ::epoll_wait(m_fd, changes, kBatch, 0);
        for (int i = 0; i < count; ++i) changed(static_cast<SOCKET>(changes[i].data.fd));
    } while (count == kBatch);
}
