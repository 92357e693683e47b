/*
 * Fails a set number of listen calls, each failure using one up, then forwards to the next
 * definition that RTLD_NEXT finds.
 */
#include "support/ListenFault.h"

#include <dlfcn.h>

#include <cerrno>

namespace {

int g_failListens = 0;

}  // namespace

void FailNextListens(int count) {
    g_failListens = count;
}

int ListenOrFail(int fd, int backlog) {
    if (g_failListens > 0) {
        --g_failListens;
        errno = EADDRINUSE;
        return -1;
    }
    using Listen = int (*)(int, int);
    static const auto realListen = reinterpret_cast<Listen>(::dlsym(RTLD_NEXT, "listen"));
    return realListen(fd, backlog);
}
