// Takes the single-instance lock given as its first argument and prints "held", "exists" or
// "failed <why>". When it holds the name it keeps running until its standard input closes.
// With "spawn" as second argument it first starts a child process ("child <pid>") that
// outlives it and must not inherit the name.

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/app/SingleInstanceLock.h"

namespace {

const char* Failure(LockResult result) {
    switch (result) {
        case LockResult::InvalidName:
            return "invalid-name";
        case LockResult::NotALock:
            return "not-a-lock";
        case LockResult::NoDirectory:
            return "no-directory";
        default:
            return "?";
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    // The fallback in /tmp named as the program names it.
    SetLockDirectoryName("tarnwick");
    const LockResult result = TakeSingleInstanceLock(argv[1]);
    if (result == LockResult::Taken) {
        std::printf("held\n");
    } else if (result == LockResult::HeldElsewhere) {
        std::printf("exists\n");
    } else {
        std::printf("failed %s\n", Failure(result));
    }
    if (argc > 2 && std::strcmp(argv[2], "spawn") == 0) {
        // Until the child has started its program it shares the lock's open file; "child" is
        // printed only once it has (the pipe's end, closed on exec, then reads as ended), so the
        // test never takes the moment in between for an inherited name.
        int started[2];
        if (pipe2(started, O_CLOEXEC) != 0) return 1;
        const pid_t child = fork();
        if (child == 0) {
            const int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            execlp("sleep", "sleep", "120", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(started[1]);
        char ignored;
        while (read(started[0], &ignored, 1) > 0) {
        }
        close(started[0]);
        std::printf("child %d\n", static_cast<int>(child));
    }
    std::fflush(stdout);
    if (result == LockResult::Taken) {
        char byte;
        while (read(0, &byte, 1) > 0) {
        }
    }
    return 0;
}
