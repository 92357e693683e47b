// Takes the named mutex given as its first argument and prints "held", "exists" or
// "failed <code>". When it holds the name it keeps running until its standard input closes.
// With "spawn" as second argument it first starts a child process ("child <pid>") that
// outlives it and must not inherit the name.

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include <QString>

#include "platform/app/Mutex.h"

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::u16string name = QString::fromLocal8Bit(argv[1]).toStdU16String();
    // The fallback in /tmp named as the program names it.
    AfxSetMutexDirectoryName(u"tarnwick");
    const HANDLE handle = CreateMutexW(nullptr, TRUE, name.c_str());
    const DWORD error = GetLastError();
    if (!handle) {
        std::printf("failed %u\n", error);
    } else if (error == ERROR_ALREADY_EXISTS) {
        std::printf("exists\n");
    } else {
        std::printf("held\n");
    }
    if (argc > 2 && std::strcmp(argv[2], "spawn") == 0) {
        const pid_t child = fork();
        if (child == 0) {
            const int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            execlp("sleep", "sleep", "120", static_cast<char*>(nullptr));
            _exit(127);
        }
        std::printf("child %d\n", static_cast<int>(child));
    }
    std::fflush(stdout);
    if (handle && error == ERROR_SUCCESS) {
        char byte;
        while (read(0, &byte, 1) > 0) {
        }
    }
    return 0;
}
