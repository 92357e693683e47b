/*
 * Passes recv calls on to the C library and reports them to one installed tap, held in a global
 * with the thread that created it.
 */
#include "support/ReadTap.h"

#include <dlfcn.h>
#include <pthread.h>
#include <sys/socket.h>

namespace {

ReadTap* g_tap = nullptr;
pthread_t g_tapThread;

}  // namespace

ReadTap::ReadTap() {
    g_tap = this;
    g_tapThread = pthread_self();
}

ReadTap::~ReadTap() {
    g_tap = nullptr;
}

void ReadTap::Note(int fd, const void* buffer, long result) {
    TappedRead read;
    read.fd = fd;
    read.result = result;
    if (result > 0) {
        const auto* first = static_cast<const unsigned char*>(buffer);
        read.bytes.assign(first, first + result);
    }
    ++reads;
    // The counters and the last read are updated before the callback, which therefore sees them
    // current.
    if (result > 0) {
        ++readsWithBytes;
        lastWithBytes = read;
    }
    if (onRead) onRead(read);
}

ssize_t TappedRecv(int fd, void* buffer, size_t length, int flags) {
    using Recv = ssize_t (*)(int, void*, size_t, int);
    static const auto realRecv = reinterpret_cast<Recv>(::dlsym(RTLD_NEXT, "recv"));
    const ssize_t result = realRecv(fd, buffer, length, flags);
    if (g_tap && !(flags & MSG_PEEK) && pthread_equal(pthread_self(), g_tapThread)) {
        g_tap->Note(fd, buffer, static_cast<long>(result));
    }
    return result;
}
