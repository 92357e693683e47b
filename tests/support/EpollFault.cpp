#include "support/EpollFault.h"

#include <dlfcn.h>

#include <cerrno>

namespace {

bool g_failEpollSets = false;

}  // namespace

void FailEpollSets(bool on) {
    g_failEpollSets = on;
}

int EpollCreateOrFail(int flags) {
    if (g_failEpollSets) {
        errno = EMFILE;
        return -1;
    }
    using EpollCreate = int (*)(int);
    static const auto realEpollCreate =
        reinterpret_cast<EpollCreate>(::dlsym(RTLD_NEXT, "epoll_create1"));
    return realEpollCreate(flags);
}
